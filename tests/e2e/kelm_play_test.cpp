// kelm-play on the test host: each key press is acted on, also taps that
// begin and end between two frames.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kelm_testing.h"
#include "smf_builder.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int);

namespace fs = std::filesystem;
namespace kt = kelm::testing;

namespace {

// A tune of one note held for a long while, so that it plays all through.
void WriteTune(const char* name) {
    const smf::Bytes tune = smf::Smf(0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(tune.data()), std::streamsize(tune.size()));
}

std::string Title() {
    char text[256] = {};
    SendMessageA(GetActiveWindow(), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

}  // namespace

TEST(KelmPlay, EveryTapOfPPausesOrResumesTheMusicThoughItIsShorterThanAFrame) {
    const fs::path home = fs::current_path();
    fs::create_directories("kelm-play-run");
    fs::current_path("kelm-play-run");
    WriteTune("tune.mid");
    struct Case {
        const char* what;
        int taps;
        const char* state;
    } cases[] = {{"seven taps within one frame", 7, "paused"}, {"eight", 8, "playing"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kt::ResetDesktop();
        // Each tap 2 ms long, 2 ms apart: all of them between two frames.
        for (int i = 0; i < c.taps; ++i) {
            kt::InjectKey(1001 + 4 * i, 'P', true);
            kt::InjectKey(1003 + 4 * i, 'P', false);
        }
        std::string title;
        kt::InjectCall(1500, [&] { title = Title(); });
        char commandLine[] = "--for 2 tune.mid";
        EXPECT_EQ(WinMain(nullptr, nullptr, commandLine, SW_SHOWNORMAL), 0);
        EXPECT_EQ(title, std::string("kelm-play — tune.mid — ") + c.state);
    }
    fs::current_path(home);
}
