// The program's entry, the same on both targets: natively the platform
// layer's main() calls WinMain.
#include <windows.h>

#include "bounce.h"
#include "kelmwentry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return kelmwapp::RunProgram<Bounce>(); }
