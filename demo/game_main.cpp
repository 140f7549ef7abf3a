#include "game_main.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kelmidsp.h"
#include "script_runner.h"
#include "tortoise.h"

using kelmidsp::Point;
using kelmidsp::Rect;

void GameMain::Initialize() {
    frame.Resize(Point(640, 480));
    fieldView = new FieldView(game, this);
    game->AddActor(fieldView);
    tortoise = new Tortoise(game, this);
    game->AddActor(tortoise);
    scriptRunner = new ScriptRunner(game, this);
    game->AddActor(scriptRunner);
}

void GameMain::Draw(kelmiapp::IDirector*) {
    fieldView->Paint(frame);
    tortoise->Paint(frame);
    // After a failed mode switch there may be no surface to draw on.
    kelmidsp::IDisplayManager* display = game->GetDisplayManager();
    if (display && display->surface) display->surface->DrawImage(frame.GetRect(), frame, frame.GetRect());
}

void GameMain::OnLButtonDown(kelmiapp::IDirector*, std::uint32_t, const kelmiapp::CursorPoint*) {
    scriptRunner->RunEvent(this);
}

void FieldView::Paint(kelmidsp::Image24& image) { FillRectangle(image, image.GetRect(), Colour24{0, 0, 0}); }

namespace {

// One byte over and over: the processor's own string store, which every x86
// of today runs at full speed, as glibc's memset uses it natively; the Windows
// C runtime's memset runs several times slower under Wine.
void FillBytes(std::uint8_t* bytes, std::uint8_t value, std::size_t count) {
#if defined(__i386__) || defined(__x86_64__)
    asm volatile("rep stosb" : "+D"(bytes), "+c"(count) : "a"(value) : "memory");
#else
    std::memset(bytes, value, count);
#endif
}

}  // namespace

void FillRectangle(kelmidsp::Image24& image, Rect rect, Colour24 colour) {
    if (rect.right < rect.left) std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
    if (image.width <= rect.left || image.height <= rect.top || rect.right <= 0 || rect.bottom <= 0) return;
    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int right = std::min(rect.right, image.width), bottom = std::min(rect.bottom, image.height);
    if (right <= left || bottom <= top) return;
    const std::size_t rowBytes = std::size_t(right - left) * 3;
    // Every frame starts with a black field: a grey fill is one byte over
    // and over, a row at a time.
    if (colour.blue == colour.green && colour.green == colour.red) {
        for (int y = top; y < bottom; ++y) FillBytes(image.PixelAt(Point(left, y)), colour.blue, rowBytes);
        return;
    }
    // The first pixel repeated along the first row, the filled part doubling
    // each time; the other rows are copies of it.
    std::uint8_t* first = image.PixelAt(Point(left, top));
    first[0] = colour.blue;
    first[1] = colour.green;
    first[2] = colour.red;
    for (std::size_t filled = 3; filled < rowBytes;) {
        const std::size_t chunk = std::min(filled, rowBytes - filled);
        std::memcpy(first + filled, first, chunk);
        filled += chunk;
    }
    for (int y = top + 1; y < bottom; ++y) std::memcpy(image.PixelAt(Point(left, y)), first, rowBytes);
}
