// INTERNAL to the display: showing a frame on a screen of another size. Where
// the display keeps a mode of its own, the full-screen surface draws the frame
// into a frame-sized buffer in the screen's pixel format and copies it onto
// the screen scaled to fit, with its aspect kept, centred between black bars.
#pragma once

#include <cstdint>
#include <vector>

#include "blit.h"
#include "geometry.h"

namespace kelmwdsp {

// The largest rectangle of the frame's aspect inside the screen, centred.
// A frame of the screen's own size fills it exactly.
kelmidsp::Rect FitFrame(int frameWidth, int frameHeight, int screenWidth, int screenHeight);

// The parts of the screen outside `shown`: up to four rectangles, none empty.
std::vector<kelmidsp::Rect> BarsAround(const kelmidsp::Rect& shown, int screenWidth, int screenHeight);

// A buffer of pixels of one screen format, pitched wider than its rows as the
// screen's are, that the conversion blits draw into through Lock().
class FrameBuffer {
public:
    void Resize(int width, int height, int bytesPerPixel);
    // A lock record over this buffer, for the blits.
    SurfaceLock Lock();
    // Sets every pixel of the part of rect inside the buffer to the raw value
    // (its low bytes, little-endian).
    void Fill(const kelmidsp::Rect& rect, std::uint32_t pixel);

    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerPixel() const { return bytes_; }
    const std::uint8_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * pitch_; }

private:
    int width_ = 0;
    int height_ = 0;
    int bytes_ = 1;
    std::size_t pitch_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Copies the whole of `frame` onto `shown` of the locked screen buffer,
// nearest pixel, the same pixel format on both sides: screen pixel (x, y) of
// `shown` takes frame pixel ((x - left) * frame width / shown width, likewise
// y), so an integer factor repeats every pixel exactly. The part of `shown`
// outside the locked buffer is left out.
void PresentScaled(const FrameBuffer& frame, const SurfaceLock& screen, const kelmidsp::Rect& shown);

}  // namespace kelmwdsp
