// A real tree on the test host: WindowsApplication, WindowsMMDirector and the
// Windows display manager, with recording managers for the other three slots.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ddraw_testing.h"
#include "kelm_testing.h"
#include "kelmgame.h"
#include "kelmwapp.h"
#include "kelmwdsp.h"
#include "recording.h"

namespace displaytest {

namespace kt = kelm::testing;

inline constexpr char kInput[] = "input", kSound[] = "sound", kMusic[] = "music";

class DisplayGame
    : public kelmgame::Game<kelmwapp::WindowsApplication, kelmwapp::WindowsMMDirector, kelmwdsp::WindowsDisplayManager,
                            kelmtest::SharedRecordingManager<kInput>, kelmtest::SharedRecordingManager<kSound>,
                            kelmtest::SharedRecordingManager<kMusic>> {
public:
    kelmwapp::WindowsApplication& app() { return *application_; }
    kelmwdsp::WindowsDisplayManager& display() { return *displayManager_; }
    kelmtest::SharedRecordingManager<kInput>& input() { return *inputManager_; }
    HWND window() { return application_->windowHandle; }
};

class DisplayTest : public testing::Test {
protected:
    void SetUp() override {
        Reset({1280, 1024, 32});
        kelmtest::SharedLog().Clear();
    }
    // A fresh desktop whose driver is of the old kind (24-bit modes as well),
    // which offers every mode these tests ask for; the fallbacks for drivers
    // that do not are tested by choosing the driver's modes.
    static void Reset(const kt::DesktopConfig& config) {
        kt::ResetDesktop(config);
        kt::SetDriverModes(kt::LegacyDriverModes());
    }
    void TearDown() override {
        kt::ResetDesktop();
        kelmtest::SharedLog().Clear();
    }

    // Runs the game with the display asking for (width, height, bits) in the
    // given flavour; `during` runs with the game at 50 ms virtual, F12 ends
    // the run at 100 ms. Returns the failure text Run threw, empty when none.
    static std::string Run(DisplayGame& game, bool fullScreen, int width, int height, int bits,
                           std::function<void()> during = nullptr) {
        game.app().SetFullScreen(fullScreen);
        game.display().SetMode(width, height, bits);
        if (during) kt::InjectCall(50, std::move(during));
        kt::InjectKeyPress(100, VK_F12);
        try {
            EXPECT_EQ(game.app().Run(), 0);
        } catch (const kelm_exception& failure) {
            return failure.message();
        }
        return {};
    }

    static std::vector<kt::Call> Calls(const std::string& name) { return kt::Trace(name); }
};

// FNV-1a over the bytes of the pixels, for golden pictures.
inline std::uint32_t Hash(const kt::Pixels& pixels) {
    std::uint32_t h = 2166136261u;
    for (std::uint8_t b : pixels.bgr) h = (h ^ b) * 16777619u;
    return h;
}

// A 640 x 480 frame with a different colour in every pixel's three bytes.
inline kelmidsp::Image24 TestFrame(int width = 640, int height = 480) {
    kelmidsp::Image24 frame;
    frame.Resize(kelmidsp::Point(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = frame.PixelAt(kelmidsp::Point(x, y));
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x * 3 + y * 7);
        }
    return frame;
}

}  // namespace displaytest
