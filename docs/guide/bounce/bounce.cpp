#include "bounce.h"

#include <string>

#include "kelm_exception.h"
#include "kelmiscr.h"
#include "kelmwuty.h"
#include "lumo.h"
#include "message_box.h"

using kelmidsp::Point;
using kelmidsp::Rect;

namespace {

constexpr char kSettings[] = "bounce.lsc";
constexpr char kSound[] = "bounce.wav";

void Fill(kelmidsp::Image24& image, const Rect& rect, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::uint8_t* pixel = image.PixelAt(Point(rect.left, y));
        for (int x = rect.left; x < rect.right; ++x, pixel += 3) {
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    }
}

// A script's mistake is shown in a box, and the setting it spoiled reads 0.
int LUCALL ShowScriptError(const char* message) {
    return kelmwapp::MessageBox932(nullptr, message, "Lumo エラー", MB_OK);
}

// The integer the script gave `name`, or item `item` of its list. Anything
// else, an integer out of range included, is the game's error, named by
// the file and the setting.
int Setting(LUContext context, const char* name, int item, int least, int most) {
    LUValue value = LUEvalString(context, name, nullptr, 1);
    if (item >= 0) value = LUListRef(context, value, static_cast<std::uint32_t>(item));
    const std::int64_t setting = LUIsInteger(context, value) ? LUGetInteger64(context, value) : least - 1;
    if (setting < least || setting > most)
        throw kelm_exception(std::string(kSettings) + " の " + name + " は " + std::to_string(least) + " から " +
                             std::to_string(most) + " までです");
    return static_cast<int>(setting);
}

}  // namespace

void Bounce::Initialize() {
    GetApplication()->SetFullScreen(false);
    GetDirector()->maxCatchUp = 4;
    GetDisplayManager()->SetMode(640, 480, 24);
    AddActor(new Square(this));
}

void Bounce::OnKeyF4() { GetApplication()->SetFullScreen(!GetApplication()->IsFullScreen()); }

void Square::Initialize() {
    frame.Resize(Point(640, 480));

    kelmiscr::ScriptSession::SetErrorHandler(ShowScriptError);
    const LUContext context = LUCreateContext();
    try {
        LULoad(context, kSettings);
        speed = Setting(context, "speed", -1, 1, 16);
        red = static_cast<std::uint8_t>(Setting(context, "colour", 0, 0, 255));
        green = static_cast<std::uint8_t>(Setting(context, "colour", 1, 0, 255));
        blue = static_cast<std::uint8_t>(Setting(context, "colour", 2, 0, 255));
    } catch (...) {
        LUDestroyContext(context);
        throw;
    }
    LUDestroyContext(context);

    kelmwuty::file_mapping file(kSound);
    soundBytes.assign(file.begin(), file.end());
    kelmisnd::ISoundManager* sounds = game->GetSoundManager();
    sound = sounds->CreateSound();
    sound->data = &soundBytes;
    sounds->Add(sound);
}

void Square::Update(kelmiapp::IDirector*) {
    // Keys are virtual-key codes, whichever device reads the keyboard.
    kelmiinp::IInputManager* input = game->GetInputManager();
    if (input->IsKeyDown(VK_LEFT)) dx = -1;
    if (input->IsKeyDown(VK_RIGHT)) dx = 1;
    if (input->IsKeyDown(VK_UP)) dy = -1;
    if (input->IsKeyDown(VK_DOWN)) dy = 1;

    bool bounced = false;
    auto move = [&bounced](int& at, int& way, int step, int most) {
        at += way * step;
        if (at >= 0 && at <= most) return;
        at = at < 0 ? -at : 2 * most - at;  // as far back in as it went out
        way = -way;
        bounced = true;
    };
    move(x, dx, speed, frame.width - kSide);
    move(y, dy, speed, frame.height - kSide);
    if (bounced) game->GetSoundManager()->Play(sound);
}

void Square::Draw(kelmiapp::IDirector*) {
    Fill(frame, frame.GetRect(), 16, 32, 96);
    Fill(frame, Rect(x, y, x + kSide, y + kSide), red, green, blue);
    // After a failed mode switch there may be no surface to draw on.
    kelmidsp::IDisplayManager* display = game->GetDisplayManager();
    if (display && display->surface) display->surface->DrawImage(frame.GetRect(), frame, frame.GetRect());
}
