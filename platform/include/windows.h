// Our own declarations of the part of the Win32 API that KELM uses, for the
// native (non-Windows) build. Source-compatible with the system's names,
// signatures and constant values; written for this project.
#pragma once

#include <cstddef>
#include <cstdint>

// Base types. LONG and DWORD are 32 bits as on Windows, whatever the host's long.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t UINT;
typedef int INT;
typedef char CHAR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef LONG HRESULT;
typedef void* HANDLE;

#define TRUE 1
#define FALSE 0

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
