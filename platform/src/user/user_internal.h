// INTERNAL to the user library: what its files share.
#pragma once

#include "desktop/desktop_internal.h"

namespace kelm::platform {

// Non-client widths per side for a style, as AdjustWindowRectEx applies them.
RECT NonClientFrame(DWORD style, DWORD exStyle, bool menu);
// Recomputes the client area from the window rectangle and the current style.
void RecalculateFrame(Window& window);

inline bool IsTopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }
void BringToTop(HWND window);

void ActivateWindowInternal(HWND window);
// The active window goes away (hidden or destroyed): another of ours takes
// over, or the application loses activation.
void HandOverActivation(HWND leaving);
// The application loses activation (the user switched away, or its last window went).
void DeactivateApplication();
void ShowWindowInternal(Window& window, bool show, bool activate);
BOOL SetWindowPosInternal(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
void ReleaseCaptureInternal();
void InvalidateWindow(Window& window, const RECT* rect, bool erase);
HCURSOR SetCursorInternal(HCURSOR cursor);
HWND TopLevelWindowAt(POINT screen);

// Key state tables: a key goes down (the toggle flips) or up.
void SetKey(BYTE* keys, int vk, bool down);
// The same for a key message's virtual key and lParam, with its left or right variant.
void UpdateKeys(BYTE* keys, UINT vk, LPARAM lParam, bool down);

HDC BeginPaintInternal(HWND window, LPPAINTSTRUCT ps);
BOOL EndPaintInternal(HWND window, const PAINTSTRUCT* ps);

// The posted-message queue.
void PostInternal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RemoveMessagesFor(HWND window);

// The desktop's side of the host contract: turns host input into messages.
HostEvents& DesktopEventSink();

DWORD MessageTime();

// Shows a message box of code page 932 texts through the host: first, when
// the desktop asks for it, the messages already waiting are dispatched, as
// the box's own loop would dispatch them while it is up.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

}  // namespace kelm::platform

namespace kelm::platform {
void ResetSystemResources();
}  // namespace kelm::platform
