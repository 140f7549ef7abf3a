// The virtual desktop's state and what the emulated libraries share of it.
#include "desktop/desktop_internal.h"

#include <algorithm>
#include <new>

#include "user/user_internal.h"

namespace kelm::platform {

void ClientFramebuffer::Resize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return;
  if (pixels.empty()) {
    width = newWidth;
    height = newHeight;
    return;
  }
  std::vector<std::uint32_t> next;
  try {
    next.assign(static_cast<std::size_t>(newWidth) * newHeight, 0);
  } catch (const std::bad_alloc&) {
    next.clear();  // the old picture is lost; the area shows black
  }
  if (!next.empty()) {
    int keepWidth = std::min(width, newWidth), keepHeight = std::min(height, newHeight);
    for (int y = 0; y < keepHeight; ++y)
      std::copy_n(pixels.data() + static_cast<std::size_t>(y) * width, keepWidth,
                  next.data() + static_cast<std::size_t>(y) * newWidth);
  }
  pixels.swap(next);
  width = newWidth;
  height = newHeight;
}

bool ClientFramebuffer::Allocate() {
  std::size_t size = static_cast<std::size_t>(width) * height;
  if (pixels.size() == size) return true;
  try {
    pixels.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

std::uintptr_t NewHandleValue() {
  // Kernel handles are multiples of four on the system; ours are too. One
  // counter for windows, kernel and GDI objects, never reset, so that a
  // handle of one kind (or one kept from before a reset) is never taken for
  // another object.
  static std::uintptr_t next = 0x100;
  next += 4;
  return next;
}

void ResetDesktop(const DisplayMode& mode) {
  Desktop& d = TheDesktop();
  d = Desktop{};
  d.mode = mode;
  d.desktop = mode;
  ResetSystemResources();
  ResetKernelObjects();
  ResetGdiObjects();
}

std::shared_ptr<Window> LookupWindow(HWND window) {
  if (!window) return nullptr;
  auto& windows = TheDesktop().windows;
  auto it = windows.find(window);
  return it == windows.end() ? nullptr : it->second;
}

DisplayMode CurrentDisplayMode() { return TheDesktop().mode; }

void SetDisplayModeInternal(const DisplayMode& mode) { TheDesktop().mode = mode; }

void RestoreDesktopMode() { TheDesktop().mode = TheDesktop().desktop; }

ClientFramebuffer* WindowClientFramebuffer(HWND window) {
  auto w = LookupWindow(window);
  return w ? &w->client : nullptr;
}

void PresentWindowClient(HWND window) {
  auto w = LookupWindow(window);
  if (!w || !w->client.Allocate()) return;
  HostFrame frame;
  frame.pixels = w->client.pixels.data();
  frame.width = w->client.width;
  frame.height = w->client.height;
  frame.pitch = w->client.width * 4;
  frame.bitsPerPixel = 32;
  POINT origin = w->ClientOrigin();
  RECT screen{origin.x, origin.y, origin.x + w->client.width, origin.y + w->client.height};
  CurrentHost().PresentWindow(window, frame, screen);
}

void SetExclusiveScreenSource(std::function<void(ClientFramebuffer&)> source) {
  TheDesktop().exclusiveScreen = std::move(source);
}

bool IsApplicationActive() { return TheDesktop().active != nullptr; }

HWND ActiveWindowInternal() { return TheDesktop().active; }

int AddActivationListener(std::function<void(bool)> listener) {
  Desktop& d = TheDesktop();
  int id = d.nextListenerId++;
  d.activationListeners.emplace_back(id, std::move(listener));
  return id;
}

void RemoveActivationListener(int id) {
  auto& listeners = TheDesktop().activationListeners;
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [&](auto& entry) { return entry.first == id; }),
                  listeners.end());
}

}  // namespace kelm::platform
