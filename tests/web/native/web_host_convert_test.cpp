// The web host's key table and picture conversion, natively: the keys the
// SDL host gives for the same positions, every depth to the canvas's RGBA.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/sdl_host.h"
#include "host/web_host.h"

namespace kp = kelm::platform;

namespace {

struct CodeCase {
    const char* code;
    SDL_Scancode scancode;
};

// The same positions through both hosts' tables: one per block of the keyboard.
TEST(WebHostKeys, EveryPositionGivesTheSdlHostsKey) {
    const CodeCase cases[] = {
        {"KeyA", SDL_SCANCODE_A},         {"KeyZ", SDL_SCANCODE_Z},           {"Digit1", SDL_SCANCODE_1},
        {"Digit0", SDL_SCANCODE_0},       {"F1", SDL_SCANCODE_F1},            {"F10", SDL_SCANCODE_F10},
        {"F11", SDL_SCANCODE_F11},        {"F12", SDL_SCANCODE_F12},          {"Enter", SDL_SCANCODE_RETURN},
        {"Escape", SDL_SCANCODE_ESCAPE},  {"Space", SDL_SCANCODE_SPACE},      {"Backquote", SDL_SCANCODE_GRAVE},
        {"ArrowLeft", SDL_SCANCODE_LEFT}, {"ArrowUp", SDL_SCANCODE_UP},       {"Delete", SDL_SCANCODE_DELETE},
        {"NumpadEnter", SDL_SCANCODE_KP_ENTER}, {"Numpad0", SDL_SCANCODE_KP_0}, {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
        {"ControlRight", SDL_SCANCODE_RCTRL},   {"AltRight", SDL_SCANCODE_RALT}, {"ShiftRight", SDL_SCANCODE_RSHIFT},
        {"MetaLeft", SDL_SCANCODE_LGUI},  {"Slash", SDL_SCANCODE_SLASH},      {"Quote", SDL_SCANCODE_APOSTROPHE},
    };
    for (const CodeCase& c : cases) {
        const kp::WebKey web = kp::TranslateKeyCode(c.code);
        const kp::HostKey sdl = kp::TranslateScancode(c.scancode);
        EXPECT_NE(web.vk, 0u) << c.code;
        EXPECT_EQ(web.vk, sdl.vk) << c.code;
        EXPECT_EQ(web.scanCode, sdl.scanCode) << c.code;
        EXPECT_EQ(web.extended, sdl.extended) << c.code;
    }
}

TEST(WebHostKeys, CodesOutsideTheTableGiveNoKey) {
    for (const char* code : {"", "Key", "KeyAA", "Keya", "F0", "F13", "F1x", "Digit", "Lang1", "Fn"})
        EXPECT_EQ(kp::TranslateKeyCode(code).vk, 0u) << '"' << code << '"';
}

// A frame of two rows of two pixels with a pitch wider than the row.
struct Case {
    int bits;
    std::vector<std::uint8_t> rows;  // pitch 8 bytes
    std::uint32_t expected[4];       // RGBA as a little-endian word: red in the low byte
};

TEST(WebHostPictures, EachDepthBecomesOpaqueRgbaInOnePass) {
    RGBQUAD palette[256] = {};
    palette[1] = {0x30, 0x20, 0x10, 0};  // blue, green, red
    palette[255] = {0xFF, 0xFF, 0xFF, 0};
    const Case cases[] = {
        {8, {1, 255, 9, 9, 9, 9, 9, 9, 0, 1, 9, 9, 9, 9, 9, 9},
         {0xFF302010, 0xFFFFFFFF, 0xFF000000, 0xFF302010}},
        // 5-6-5, the top bits repeated into the bottom ones.
        {16, {0x00, 0xF8, 0xE0, 0x07, 9, 9, 9, 9, 0x1F, 0x00, 0xFF, 0xFF, 9, 9, 9, 9},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}},
        {24, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 9, 9, 0xFF, 0, 0, 0, 0, 0xFF, 9, 9},
         {0xFF010203, 0xFF040506, 0xFFFF0000, 0xFF0000FF}},
        // 32 bits: the unused byte is not alpha.
        {32, {0x01, 0x02, 0x03, 0x77, 0x04, 0x05, 0x06, 0x00, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0},
         {0xFF010203, 0xFF040506, 0xFFFF0000, 0xFF0000FF}},
    };
    for (const Case& c : cases) {
        kp::HostFrame frame{c.rows.data(), 2, 2, 8, c.bits, palette};
        std::uint32_t out[4] = {};
        ASSERT_TRUE(kp::ConvertFrameToRgba(frame, reinterpret_cast<std::uint8_t*>(out))) << c.bits;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << c.bits << " bits, pixel " << i;
    }
}

TEST(WebHostPictures, FramesItCannotShowLeaveTheOutputAlone) {
    std::vector<std::uint8_t> pixels(64, 1);
    const kp::HostFrame frames[] = {
        {nullptr, 2, 2, 8, 32, nullptr},      // no pixels
        {pixels.data(), 0, 2, 8, 32, nullptr},  // no width
        {pixels.data(), 2, 2, 8, 15, nullptr},  // an unknown depth
        {pixels.data(), 3, 2, 8, 32, nullptr},  // rows that overlap
    };
    for (const kp::HostFrame& frame : frames) {
        std::uint32_t out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_FALSE(kp::ConvertFrameToRgba(frame, reinterpret_cast<std::uint8_t*>(out)));
        for (std::uint32_t word : out) EXPECT_EQ(word, 7u);
    }
    // An indexed frame without a palette shows black, as an unset palette would.
    std::uint8_t indices[8] = {1, 2, 0, 0, 0, 0, 0, 0};
    std::uint32_t out[2] = {};
    ASSERT_TRUE(kp::ConvertFrameToRgba({indices, 2, 1, 8, 8, nullptr}, reinterpret_cast<std::uint8_t*>(out)));
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[1], 0xFF000000u);
}

}  // namespace
