// The program's entry: the standard entry of a Windows GUI program. It takes
// no arguments, works in the folder of its own file and always ends with 0.
#include <windows.h>

#include "ambleton.h"
#include "kelmwentry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return kelmwapp::RunProgram<Ambleton>(); }
