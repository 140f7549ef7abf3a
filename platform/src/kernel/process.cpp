// The program's own file and its working directory. Implemented features:
//  [x] GetModuleFileNameA for the program (NULL or GetModuleHandleA(NULL)):
//      its path on this machine, cut to the buffer as the system does
//  [x] SetCurrentDirectoryA, GetCurrentDirectoryA over the process's own
//  [ ] other modules' file names
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <windows.h>

#include "desktop/calls_internal.h"

using namespace kelm::platform;

extern "C" {

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
  if (auto fault = EnterCall("GetModuleFileNameA", {module, static_cast<void*>(name), size})) return Injected<DWORD>(*fault);
  if (module && module != GetModuleHandleA(nullptr)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (!name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Cut to the buffer and still terminated, with the size as the result.
  if (static_cast<DWORD>(length) >= size) {
    std::memcpy(name, path, size - 1);
    name[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(name, path, static_cast<std::size_t>(length));
  name[length] = '\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(length);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
  if (auto fault = EnterCall("SetCurrentDirectoryA", {path})) return Injected<BOOL>(*fault);
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (chdir(path) != 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  if (auto fault = EnterCall("GetCurrentDirectoryA", {size, static_cast<void*>(buffer)})) return Injected<DWORD>(*fault);
  char path[PATH_MAX];
  if (!getcwd(path, sizeof path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(std::strlen(path));
  // Too small: the size it needs, the terminating zero included.
  if (!buffer || size <= length) return length + 1;
  std::memcpy(buffer, path, length + 1);
  return length;
}

}  // extern "C"
