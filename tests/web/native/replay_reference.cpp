// The native half of the web replay test: the demo on the test host, played
// with a session of input and recorded with --record, and a hash of the
// picture a page would show (the window's client area, or the screen in
// full screen) at every drawn step. Usage: web_replay_reference FOLDER;
// leaves FOLDER/demo.rec and FOLDER/hashes.txt (one hash a line, in hex).
// Built as reference/Ambleton: a recording names the program that made it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ambleton.h"
#include "crt/command_line.h"
#include "kelm_testing.h"
#include "kelmiapp.h"

namespace fs = std::filesystem;
namespace kt = kelm::testing;

namespace {

// FNV-1a over the red, green and blue bytes of each pixel, as the page hashes its canvas.
std::uint32_t Hash(const kt::Pixels& pixels) {
    std::uint32_t hash = 0x811c9dc5u;
    for (std::size_t i = 0; i + 2 < pixels.bgr.size(); i += 3)
        for (int channel : {2, 1, 0}) hash = (hash ^ pixels.bgr[i + channel]) * 16777619u;
    return hash;
}

// Stands after the game in the director's list: at each drawn step the
// picture the step before left.
class PictureProbe : public kelmiapp::IManager {
public:
    PictureProbe(Ambleton& game) : game_(game) {}
    void Draw(kelmiapp::IDirector*) override {
        HWND window = static_cast<kelmwapp::IWindowsProducer*>(game_.GetApplication())->windowHandle;
        hashes.push_back(Hash(game_.GetApplication()->IsFullScreen() ? kt::ReadScreenPixels()
                                                                      : kt::ReadClientPixels(window)));
    }
    std::vector<std::uint32_t> hashes;

private:
    Ambleton& game_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reference/Ambleton FOLDER\n");
        return 2;
    }
    fs::create_directories(argv[1]);
    for (const char* name : {"Tortoise1.bmp", "Tortoise2.bmp", "atsys.lsc", "event.lsc"})
        fs::copy_file(fs::path(KELM_ASSET_DIR) / name, fs::path(argv[1]) / name, fs::copy_options::overwrite_existing);
    fs::current_path(argv[1]);
    fs::remove("demo.rec");

    // The page's desktop: the picture's own size.
    kt::ResetDesktop({640, 480, 32});
    kelm::platform::SetProgramCommandLine("Ambleton --record demo.rec");
    Ambleton game;
    PictureProbe probe(game);
    game.GetDirector()->Add(&probe);
    auto window = [&game] { return static_cast<kelmwapp::IWindowsProducer*>(game.GetApplication())->windowHandle; };
    // A click that starts a tour, a move, F4 to full screen, a click there,
    // F4 back, and F12 at 6 s.
    kt::InjectCall(1000, [&] {
        kt::InjectMouseButton(1000, window(), 200, 100, kt::MouseButton::Left, true);
        kt::InjectMouseButton(1001, window(), 200, 100, kt::MouseButton::Left, false);
    });
    kt::InjectCall(1500, [&] { kt::InjectMouseMove(1500, window(), 300, 200); });
    kt::InjectKeyPress(2500, VK_F4);
    kt::InjectCall(3200, [&] {
        kt::InjectMouseButton(3200, window(), 320, 240, kt::MouseButton::Left, true);
        kt::InjectMouseButton(3201, window(), 320, 240, kt::MouseButton::Left, false);
    });
    kt::InjectKeyPress(4000, VK_F4);
    kt::InjectKeyPress(6000, VK_F12);
    const int status = game.GetApplication()->Run();
    std::ofstream out("hashes.txt");
    for (std::uint32_t hash : probe.hashes) out << std::hex << hash << '\n';
    std::printf("%zu drawn steps, status %d\n", probe.hashes.size(), status);
    return status == 0 && fs::exists("demo.rec") ? 0 : 1;
}
