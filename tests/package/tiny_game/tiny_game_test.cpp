// The tiny game's own test, as a game's author writes one against the
// installed package: the game runs on the test host's virtual clock, its
// window is read back mid-run, and it must end by itself after its frames.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kelm_testing.h"
#include "tiny_game.h"

namespace kt = kelm::testing;

int main() {
    kt::ResetDesktop();
    std::remove(tiny::kReport);
    tiny::TinyGame game;
    kt::Pixels shown;
    // A few frames in, when the first fills have been shown.
    kt::InjectCall(200, [&] {
        shown = kt::ReadClientPixels(static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle);
    });
    game.GetApplication()->Run();

    int failures = 0;
    auto expect = [&](bool holds, const std::string& what) {
        if (!holds) {
            std::fprintf(stderr, "FAILED: %s\n", what.c_str());
            ++failures;
        }
    };
    expect(shown.width == tiny::kWidth && shown.height == tiny::kHeight,
           "a " + std::to_string(tiny::kWidth) + " x " + std::to_string(tiny::kHeight) + " window, read back " +
               std::to_string(shown.width) + " x " + std::to_string(shown.height));
    const std::uint32_t fill = std::uint32_t(tiny::kFill.red) << 16 | std::uint32_t(tiny::kFill.green) << 8 |
                               tiny::kFill.blue;
    int differing = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) differing += shown.At(x, y) != fill;
    expect(differing == 0, "every pixel filled, " + std::to_string(differing) + " differ");

    std::ifstream report(tiny::kReport);
    std::stringstream text;
    text << report.rdbuf();
    expect(text.str() == "frames 30\n", "the report \"frames 30\", got \"" + text.str() + "\"");
    // 30 frames at 60 a second; a game that never quit would have run into
    // the test host's hour-long runaway limit.
    expect(kt::RunawayStops() == 0 && kt::Now() < 1000,
           "the game ends itself within a virtual second, clock at " + std::to_string(kt::Now()) + " ms");
    if (failures == 0) std::printf("tiny game: ok\n");
    return failures == 0 ? 0 : 1;
}
