// Message boxes for the system's texts, which are code page 932 bytes
// whatever the machine's ANSI code page is: they are shown through the
// UTF-16 entry, so that they read right on every Windows.
#pragma once

#include <string>

#include <windows.h>

#include "kelmwapp.h"

namespace kelmwapp {

// A code page 932 text as UTF-16; empty when it cannot be converted.
inline std::basic_string<WCHAR> WideFrom932(const char* text) {
    const int length = MultiByteToWideChar(932, 0, text, -1, nullptr, 0);
    if (length <= 0) return {};
    std::basic_string<WCHAR> wide(static_cast<std::size_t>(length), WCHAR{});
    if (MultiByteToWideChar(932, 0, text, -1, &wide[0], length) != length) return {};
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// A code page 932 text as UTF-8, for a terminal; empty when it cannot be converted.
inline std::string Utf8From932(const char* text) {
    const std::basic_string<WCHAR> wide = WideFrom932(text);
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &bytes[0], length, nullptr,
                            nullptr) != length)
        return {};
    return bytes;
}

// MessageBoxW with both texts converted from code page 932; a text that
// cannot be converted goes to MessageBoxA as it is, rather than not at all.
inline int MessageBox932(HWND owner, const char* text, const char* caption, UINT type) {
    const std::basic_string<WCHAR> wideText = WideFrom932(text), wideCaption = WideFrom932(caption);
    if ((wideText.empty() && *text) || (wideCaption.empty() && *caption)) {
        return MessageBoxA(owner, text, caption, type);
    }
    return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
}

// MessageBox932 with the main window's input held off while the box is up
// (HeldInput): for a box shown from inside the game, a script error's.
inline int HeldMessageBox932(HWND owner, const char* text, const char* caption, UINT type) {
    HeldInput held;
    return MessageBox932(owner, text, caption, type);
}

}  // namespace kelmwapp
