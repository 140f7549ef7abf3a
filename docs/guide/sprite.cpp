// Pictures: a 24-bit BMP file read into an Image24, and drawn into the
// frame turned about its centre, its top-left pixel's colour left undrawn.
#include <cmath>
#include <string>

#include "image.h"
#include "kelmwuty.h"
#include "transform_blit.h"

using kelmidsp::Point;
using kelmidsp::Rect;

// Throws kelm_exception when the file cannot be read or is no 24-bit BMP.
kelmidsp::Image24 LoadPicture(const std::string& fileName) {
    kelmwuty::file_mapping file(fileName);
    kelmidsp::Image24 picture;
    picture.LoadBmp(file);
    return picture;
}

void DrawTurned(kelmidsp::Image24& frame, const kelmidsp::Image24& picture, const Point& centre, double angle) {
    // An empty picture has no top-left pixel to key on, and nothing to draw.
    if (picture.width == 0 || picture.height == 0) return;
    const Point half(picture.width / 2, picture.height / 2);
    // The picture reaches no farther from its centre than half its diagonal,
    // whatever the angle; the blit clips this square to the frame.
    const int reach = static_cast<int>(std::ceil(std::hypot(picture.width, picture.height) / 2)) + 1;
    const Rect onFrame(centre.x - reach, centre.y - reach, centre.x + reach, centre.y + reach);
    TransformBlit(frame, centre, onFrame, picture, half, picture.GetRect(),
                  Colour24::FromPixel(picture.PixelAt(Point(0, 0))), angle, 1.0, 1.0);
}
