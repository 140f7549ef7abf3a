// The window events a producer fans out to every manager, one row each:
// the event's kind (numbered from 0 in row order, and so kept in a
// recording),
// whether it carries the mouse's flags and point, and the manager's hook
// that receives it, IManager::On<kind>. The kinds, their relays in the
// director, the fan-out and the journal's records are all made from these
// rows, so a new event is one row here (and, where a window message
// raises it, one entry in the window procedure's table). Appending keeps
// old recordings readable; the journal's version changes with any other edit.
//
//   EVENT(kind, carries a point)
#pragma once

#define KELM_WINDOW_EVENTS(EVENT) \
    EVENT(Activate, false)        \
    EVENT(Deactivate, false)      \
    EVENT(SetCursor, false)       \
    EVENT(LButtonDown, true)      \
    EVENT(LButtonUp, true)        \
    EVENT(MouseMove, true)        \
    EVENT(KeyF4, false)           \
    EVENT(KeyF11, false)
