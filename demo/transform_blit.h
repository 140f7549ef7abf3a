// The sprite transform blit: a rectangle of one Image24 drawn into another,
// turned and scaled about a pivot, nearest neighbour, with one source colour
// left undrawn. The tortoise draws itself with it.
#pragma once

#include <cstdint>

#include "geometry.h"
#include "image.h"

// A colour as the three bytes of an Image24 pixel.
struct Colour24 {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;

    static Colour24 FromPixel(const std::uint8_t* pixel) { return {pixel[0], pixel[1], pixel[2]}; }
};

// A source point s lands on
//   destinationPivot + R(angle) * (scaleX * (s.x - sourcePivot.x), scaleY * (s.y - sourcePivot.y)),
// R turning +x towards +y (clockwise on the screen). Only pixels inside
// destinationRect change and only pixels inside sourceRect are read; both
// rectangles may be given corner-swapped and may reach beyond their images.
// Source pixels equal to transparent in all three bytes are not drawn.
// Allocates nothing.
void TransformBlit(kelmidsp::Image24& destination, const kelmidsp::Point& destinationPivot,
                   kelmidsp::Rect destinationRect, const kelmidsp::Image24& source,
                   const kelmidsp::Point& sourcePivot, kelmidsp::Rect sourceRect,
                   Colour24 transparent, double angle, double scaleX, double scaleY);
