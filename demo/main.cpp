// The program's entry: the standard entry of a Windows GUI program. It works
// in the folder of its own file and always ends with 0. Its options are the
// framework's: --record FILE and --replay FILE (read when the application
// runs) and --console (read by the script runner).
#include <windows.h>

#include "ambleton.h"
#include "kelmwentry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return kelmwapp::RunProgram<Ambleton>(); }
