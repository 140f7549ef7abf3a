// Orchard's lettering: a 5 x 7 pixel font of our own, held as a table in
// code, drawn into an Image24 at a whole-number scale with a drop shadow so
// that it reads over the sky and the grass alike.
#pragma once

#include <cstdint>
#include <string>

#include "geometry.h"
#include "image.h"

namespace orchard {

struct TextColour {
    std::uint8_t blue, green, red;
};

// Each glyph is 5 pixels wide and 7 high; one blank column follows it.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = kGlyphWidth + 1;

// The 7 rows of a character, the top row first, bit 4 the leftmost pixel;
// null for a character the font does not have (it is drawn as a box).
const std::uint8_t* GlyphRows(char c);

// The width text takes at scale, without the shadow.
int TextWidth(const std::string& text, int scale);

// Draws text with its top-left corner at `at`; upper and lower case look
// alike. Pixels outside the image are left out.
void PaintText(kelmidsp::Image24& image, kelmidsp::Point at, const std::string& text, int scale, TextColour colour);

// The same, centred across the image.
void PaintCentredText(kelmidsp::Image24& image, int top, const std::string& text, int scale, TextColour colour);

}  // namespace orchard
