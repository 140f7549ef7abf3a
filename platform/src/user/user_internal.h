// INTERNAL to the user library: what its files share.
#pragma once

#include "desktop/desktop_internal.h"

namespace kelm::platform {

// Non-client widths per side for a style, as AdjustWindowRectEx applies them.
RECT NonClientFrame(DWORD style, DWORD exStyle, bool menu);
// Recomputes the client area from the window rectangle and the current style.
void RecalculateFrame(Window& window);

void ActivateWindowInternal(HWND window);
// The application loses activation; `next`, if given, is a window of ours to activate instead.
void DeactivateApplication();
void ShowWindowInternal(Window& window, bool show, bool activate);
BOOL SetWindowPosInternal(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
void ReleaseCaptureInternal();
void InvalidateWindow(Window& window, const RECT* rect, bool erase);
HCURSOR SetCursorInternal(HCURSOR cursor);
HWND TopLevelWindowAt(POINT screen);

// The posted-message queue.
void PostInternal(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RemoveMessagesFor(HWND window);

// The desktop's side of the host contract: turns host input into messages.
HostEvents& DesktopEventSink();

DWORD MessageTime();

}  // namespace kelm::platform

namespace kelm::platform {
void ResetSystemResources();
}  // namespace kelm::platform
