// INTERNAL to the kernel library: the handle table and its objects.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

namespace kelm::platform {

struct KernelObject {
  virtual ~KernelObject() = default;
};

// An open file; while it lives (a handle or a mapping holds it) its access
// and share mode count against every other opener of the same file.
struct OpenFile final : KernelObject {
  int fd = -1;
  DWORD access = 0;  // GENERIC_READ | GENERIC_WRITE
  DWORD share = 0;
  dev_t device = 0;
  ino_t inode = 0;
  ~OpenFile() override;
};

struct FileMapping final : KernelObject {
  std::shared_ptr<OpenFile> file;  // null for a mapping backed by memory only
  int memoryFd = -1;               // the memory-only backing
  DWORD protect = 0;
  std::uint64_t size = 0;
  int Fd() const { return file ? file->fd : memoryFd; }
  ~FileMapping() override;
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// Drops every handle (a desktop reset).
void ClearHandleTable();

template <typename T>
std::shared_ptr<T> FindHandleOf(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace kelm::platform
