// The tiny game's entry, the standard one of a Windows GUI program; natively
// KELM::platform_main's main() calls it.
#include <windows.h>

#include "kelmwentry.h"
#include "tiny_game.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return kelmwapp::RunProgram<tiny::TinyGame>(); }
