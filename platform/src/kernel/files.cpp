// Files and file mappings over the host's file system.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "desktop/calls_internal.h"
#include "desktop/desktop_internal.h"
#include "kernel/kernel_internal.h"

namespace kelm::platform {
namespace {

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr std::uint64_t kAllocationGranularity = 65536;

// Every open file object, for the share-mode checks between openers.
struct Openers {
  std::mutex lock;
  std::list<const OpenFile*> files;
};

Openers& TheOpeners() {
  static Openers openers;
  return openers;
}

struct View {
  std::size_t length = 0;
  std::shared_ptr<FileMapping> mapping;
};

struct Views {
  std::mutex lock;
  std::map<const void*, View> views;
};

Views& TheViews() {
  static Views views;
  return views;
}

// Names are in the program's form: backslashes separate directories.
std::string HostPath(const char* name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

DWORD ErrorFromErrno(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      std::string::size_type slash = path.rfind('/');
      if (slash != std::string::npos && slash > 0) {
        struct stat st;
        if (stat(path.substr(0, slash).c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
      }
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Whether a new opener with `access` and `share` may join the existing ones.
bool SharesWith(dev_t device, ino_t inode, DWORD access, DWORD share) {
  for (const OpenFile* f : TheOpeners().files) {
    if (f->device != device || f->inode != inode) continue;
    if ((access & kRead) && !(f->share & FILE_SHARE_READ)) return false;
    if ((access & kWrite) && !(f->share & FILE_SHARE_WRITE)) return false;
    if ((f->access & kRead) && !(share & FILE_SHARE_READ)) return false;
    if ((f->access & kWrite) && !(share & FILE_SHARE_WRITE)) return false;
  }
  return true;
}

template <typename T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

}  // namespace

OpenFile::~OpenFile() {
  {
    std::lock_guard<std::mutex> guard(TheOpeners().lock);
    TheOpeners().files.remove(this);
  }
  if (fd >= 0) close(fd);
}

FileMapping::~FileMapping() {
  if (memoryFd >= 0) close(memoryFd);
}

void ResetKernelObjects() {
  std::map<const void*, View> doomed;
  {
    std::lock_guard<std::mutex> guard(TheViews().lock);
    doomed.swap(TheViews().views);
  }
  for (auto& [address, view] : doomed) munmap(const_cast<void*>(address), view.length);
  ClearHandleTable();
}

int LiveMappedViews() {
  std::lock_guard<std::mutex> guard(TheViews().lock);
  return static_cast<int>(TheViews().views.size());
}

}  // namespace kelm::platform

using namespace kelm::platform;

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE templateFile) {
  if (auto fault = EnterCall("CreateFileA", {name, access, share, security, disposition, flags, templateFile}))
    return Injected<HANDLE>(*fault);
  if (!name) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (!*name) return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (access & GENERIC_ALL) access |= kRead | kWrite;
  access &= kRead | kWrite;

  int openFlags = O_CLOEXEC | ((access & kWrite) ? ((access & kRead) ? O_RDWR : O_WRONLY) : O_RDONLY);
  bool truncate = false;
  switch (disposition) {
    case CREATE_NEW:
      openFlags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      openFlags |= O_CREAT;
      truncate = true;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      openFlags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!(access & kWrite)) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
      truncate = true;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  if (truncate && !(access & kWrite)) openFlags = (openFlags & ~O_RDONLY) | O_RDWR;

  std::string path = HostPath(name);
  struct stat before;
  bool existed = stat(path.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);

  int fd = open(path.c_str(), openFlags, 0666);
  if (fd < 0) return Fail(ErrorFromErrno(errno, path), INVALID_HANDLE_VALUE);
  struct stat st;
  fstat(fd, &st);

  auto file = std::make_shared<OpenFile>();
  file->fd = fd;
  file->access = access;
  file->share = share;
  file->device = st.st_dev;
  file->inode = st.st_ino;
  {
    // Checked before truncating, so a refused opener changes nothing.
    std::lock_guard<std::mutex> guard(TheOpeners().lock);
    if (!SharesWith(st.st_dev, st.st_ino, access, share)) {
      file->device = 0;
      file->inode = 0;
      return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    TheOpeners().files.push_back(file.get());
  }
  if (truncate && ftruncate(fd, 0) != 0) return Fail(ErrorFromErrno(errno, path), INVALID_HANDLE_VALUE);
  HANDLE handle = AddHandle(file);
  bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (auto fault = EnterCall("ReadFile", {handle, buffer, toRead, read, overlapped})) return Injected<BOOL>(*fault);
  auto file = FindHandleOf<OpenFile>(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (overlapped || (!buffer && toRead)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!(file->access & kRead)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrorFromErrno(errno, ""), FALSE);
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (auto fault = EnterCall("WriteFile", {handle, buffer, toWrite, written, overlapped}))
    return Injected<BOOL>(*fault);
  auto file = FindHandleOf<OpenFile>(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (overlapped || (!buffer && toWrite)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!(file->access & kWrite)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno == ENOSPC ? DWORD(112) /* ERROR_DISK_FULL */ : ErrorFromErrno(errno, ""), FALSE);
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD high) {
  if (auto fault = EnterCall("GetFileSize", {handle, high})) return Injected<DWORD>(*fault);
  auto file = FindHandleOf<OpenFile>(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return Fail(ErrorFromErrno(errno, ""), INVALID_FILE_SIZE);
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);  // INVALID_FILE_SIZE can be a real low part
  return static_cast<DWORD>(size);
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
  if (auto fault = EnterCall("DeleteFileA", {name})) return Injected<BOOL>(*fault);
  if (!name) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  if (!*name) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
  std::string path = HostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno, path), FALSE);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);
  {
    std::lock_guard<std::mutex> guard(TheOpeners().lock);
    for (const OpenFile* f : TheOpeners().files)
      if (f->device == st.st_dev && f->inode == st.st_ino && !(f->share & FILE_SHARE_DELETE))
        return Fail(ERROR_SHARING_VIOLATION, FALSE);
  }
  if (unlink(path.c_str()) != 0) return Fail(ErrorFromErrno(errno, path), FALSE);
  return TRUE;
}

HANDLE WINAPI CreateFileMappingA(HANDLE handle, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maxHigh,
                                 DWORD maxLow, LPCSTR name) {
  if (auto fault = EnterCall("CreateFileMappingA", {handle, security, protect, maxHigh, maxLow, name}))
    return Injected<HANDLE>(*fault);
  DWORD page = protect & 0xFF;
  if (page != PAGE_READONLY && page != PAGE_READWRITE && page != PAGE_WRITECOPY)
    return Fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
  std::uint64_t wanted = (std::uint64_t(maxHigh) << 32) | maxLow;
  auto mapping = std::make_shared<FileMapping>();
  mapping->protect = page;

  if (handle == INVALID_HANDLE_VALUE) {
    // Backed by memory only; it needs a size.
    if (wanted == 0) return Fail(ERROR_INVALID_PARAMETER, HANDLE(nullptr));
#ifdef __EMSCRIPTEN__
    // The web's C library has no memfd: a file of its in-memory file system,
    // unlinked at once.
    char name[] = "kelm-mapping-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) unlink(name);
#else
    int fd = memfd_create("kelm-mapping", MFD_CLOEXEC);
#endif
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(wanted)) != 0) {
      if (fd >= 0) close(fd);
      return Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE(nullptr));
    }
    mapping->memoryFd = fd;
    mapping->size = wanted;
    return AddHandle(mapping);
  }

  auto file = FindHandleOf<OpenFile>(handle);
  if (!file) return Fail(ERROR_INVALID_HANDLE, HANDLE(nullptr));
  if (!(file->access & kRead) || (page == PAGE_READWRITE && !(file->access & kWrite)))
    return Fail(ERROR_ACCESS_DENIED, HANDLE(nullptr));
  struct stat st;
  if (fstat(file->fd, &st) != 0) return Fail(ErrorFromErrno(errno, ""), HANDLE(nullptr));
  std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  if (wanted == 0) {
    // The system refuses to map an empty file as a whole.
    if (fileSize == 0) return Fail(ERROR_FILE_INVALID, HANDLE(nullptr));
    wanted = fileSize;
  } else if (wanted > fileSize) {
    if (page != PAGE_READWRITE) return Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE(nullptr));
    if (ftruncate(file->fd, static_cast<off_t>(wanted)) != 0) return Fail(ErrorFromErrno(errno, ""), HANDLE(nullptr));
  }
  mapping->file = std::move(file);
  mapping->size = wanted;
  return AddHandle(mapping);
}

LPVOID WINAPI MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  if (auto fault = EnterCall("MapViewOfFile", {handle, access, offsetHigh, offsetLow, bytes}))
    return Injected<LPVOID>(*fault);
  auto mapping = FindHandleOf<FileMapping>(handle);
  if (!mapping) return Fail(ERROR_INVALID_HANDLE, LPVOID(nullptr));
  std::uint64_t offset = (std::uint64_t(offsetHigh) << 32) | offsetLow;
  if (offset % kAllocationGranularity) return Fail(ERROR_MAPPED_ALIGNMENT, LPVOID(nullptr));
  if (offset >= mapping->size) return Fail(ERROR_ACCESS_DENIED, LPVOID(nullptr));
  std::uint64_t length = bytes ? bytes : mapping->size - offset;
  if (length > mapping->size - offset) return Fail(ERROR_ACCESS_DENIED, LPVOID(nullptr));

  bool write = (access & FILE_MAP_WRITE) != 0;
  bool copy = (access & FILE_MAP_COPY) != 0 && !write;
  if (!(access & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY))) return Fail(ERROR_ACCESS_DENIED, LPVOID(nullptr));
  if (write && mapping->protect != PAGE_READWRITE) return Fail(ERROR_ACCESS_DENIED, LPVOID(nullptr));
  int prot = PROT_READ | (write || copy ? PROT_WRITE : 0);
  void* address = mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, mapping->Fd(),
                       static_cast<off_t>(offset));
  if (address == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID(nullptr));
  std::lock_guard<std::mutex> guard(TheViews().lock);
  TheViews().views[address] = View{static_cast<std::size_t>(length), std::move(mapping)};
  return address;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID address) {
  if (auto fault = EnterCall("UnmapViewOfFile", {address})) return Injected<BOOL>(*fault);
  View view;
  {
    std::lock_guard<std::mutex> guard(TheViews().lock);
    auto it = TheViews().views.find(address);
    if (it == TheViews().views.end()) return Fail(ERROR_INVALID_ADDRESS, FALSE);
    view = std::move(it->second);
    TheViews().views.erase(it);
  }
  munmap(const_cast<void*>(address), view.length);
  return TRUE;
}

}  // extern "C"
