// Our own declarations: the program's own file and its working directory
// (the system has them in libloaderapi.h and processenv.h).
#pragma once

#include "windef.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

extern "C" {

DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName);
DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);

}  // extern "C"
