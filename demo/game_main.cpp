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

void FillRectangle(kelmidsp::Image24& image, Rect rect, Colour24 colour) {
    if (rect.right < rect.left) std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
    if (image.width <= rect.left || image.height <= rect.top || rect.right <= 0 || rect.bottom <= 0) return;
    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int right = std::min(rect.right, image.width), bottom = std::min(rect.bottom, image.height);
    if (right <= left) return;
    const std::size_t rowBytes = std::size_t(right - left) * 3;
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* row = image.PixelAt(Point(left, y));
        row[0] = colour.blue;
        row[1] = colour.green;
        row[2] = colour.red;
        // The first pixel repeated along the row, the filled part doubling
        // each time.
        for (std::size_t filled = 3; filled < rowBytes;) {
            const std::size_t chunk = std::min(filled, rowBytes - filled);
            std::memcpy(row + filled, row, chunk);
            filled += chunk;
        }
    }
}
