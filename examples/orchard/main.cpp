// Orchard's entry: the standard entry of a Windows GUI program, working in
// the folder of its own file; it always ends with 0.
#include <windows.h>

#include "kelmwentry.h"
#include "orchard.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return kelmwapp::RunProgram<orchard::Orchard>(); }
