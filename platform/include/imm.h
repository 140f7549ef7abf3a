// The input method manager: only associating an input context with a window.
#pragma once

#include <windows.h>

DECLARE_HANDLE(HIMC);

extern "C" {

HIMC WINAPI ImmAssociateContext(HWND hWnd, HIMC hIMC);
HIMC WINAPI ImmGetContext(HWND hWnd);
BOOL WINAPI ImmReleaseContext(HWND hWnd, HIMC hIMC);

}  // extern "C"
