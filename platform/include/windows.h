// Our own declarations of the part of the Win32 API that KELM uses, for the
// native (non-Windows) build. Source-compatible with the system's names,
// signatures and constant values; written for this project.
//
// As on the system, this one header brings in the others: base types and
// handles (windef.h), error and result codes (winerror.h), the COM basics
// (objbase.h), the kernel (winbase.h; events, waits and threads in
// synchapi.h; the program's file and folder in processenv.h; code page
// conversion in stringapiset.h), windows and messages (winuser.h) and the
// GDI (wingdi.h). mmsystem.h and imm.h are included separately.
//
// Constants are written without the system's L suffix: long is 32 bits on
// Windows but 64 here, and a plain literal has here the type that the
// system's L literal has there (0x80000000 unsigned, 0x10000000 signed), so
// comparisons with LONG and DWORD values behave the same on both targets.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "objbase.h"
#include "winbase.h"
#include "synchapi.h"
#include "processenv.h"
#include "stringapiset.h"
#include "winuser.h"
#include "wingdi.h"
