// The kernel library. Implemented features:
//  [x] GetLastError, SetLastError (per thread; not traced, the layer itself sets it)
//  [x] CreateFileA with share modes enforced between openers (files.cpp),
//      ReadFile, WriteFile, GetFileSize, DeleteFileA
//  [x] CreateFileMappingA (refuses a file of length 0), MapViewOfFile over
//      mmap, UnmapViewOfFile (files.cpp)
//  [x] CloseHandle over one handle table for files and mappings
//  [x] Sleep, GetTickCount through the host's clock
//  [x] GetCurrentThreadId, GetCurrentProcessId, GetModuleHandleA(NULL)
//  [ ] overlapped I/O, named objects, events, threads
#include <unistd.h>

#include <map>
#include <mutex>

#include "desktop/calls_internal.h"
#include "desktop/desktop_internal.h"
#include "kernel/kernel_internal.h"

namespace kelm::platform {
namespace {

struct HandleTable {
  std::mutex lock;
  std::map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

thread_local DWORD lastError = 0;

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> guard(t.lock);
  std::uintptr_t value = NewHandleValue();
  t.objects[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

void ClearHandleTable() {
  std::map<std::uintptr_t, std::shared_ptr<KernelObject>> doomed;
  {
    std::lock_guard<std::mutex> guard(Handles().lock);
    doomed.swap(Handles().objects);
  }
}

int LiveKernelHandles() {
  std::lock_guard<std::mutex> guard(Handles().lock);
  return static_cast<int>(Handles().objects.size());
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

DWORD WINAPI GetLastError(void) { return lastError; }

void WINAPI SetLastError(DWORD error) { lastError = error; }

BOOL WINAPI CloseHandle(HANDLE handle) {
  if (auto fault = EnterCall("CloseHandle", {handle})) return Injected<BOOL>(*fault);
  std::shared_ptr<KernelObject> doomed;
  {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;  // the object goes when its last user (a mapping, a view) lets go
}

void WINAPI Sleep(DWORD ms) {
  EnterCall("Sleep", {ms});
  CurrentHost().Sleep(ms);
}

DWORD WINAPI GetTickCount(void) {
  if (auto fault = EnterCall("GetTickCount", {})) return Injected<DWORD>(*fault);
  return static_cast<DWORD>(CurrentHost().NowMicroseconds() / 1000);
}

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (auto fault = EnterCall("GetModuleHandleA", {name})) return Injected<HMODULE>(*fault);
  if (name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Where the system loads a program's image; only a token here.
  return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x400000));
}

}  // extern "C"
