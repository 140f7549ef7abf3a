// Internal to the library: the boundary of the C interface, shared by the
// files that implement its functions (api.cpp, api_values.cpp).
#pragma once

#include <initializer_list>
#include <new>
#include <string>

#include "internal.h"
#include "lumo.h"

namespace lumo {

constexpr LUValue kFalseHandle = 2;

Ctx *findContext(LUContext h);
void deliver(std::string line);
// Reports an error once; inside a callback only its first error is shown.
void report(Ctx *c, const std::string &line);
// Where an error of this call is blamed: the script's call of the innermost
// callback running ("file:line: name"), else "<api>:0".
std::string apiLocation(Ctx &c);
[[noreturn]] void apiFail(Ctx &c, const char *function, const std::string &what);
// A handle for v, counted in the running callback's scope when there is one.
LUValue exportValue(Ctx &c, Value v);
// The value of a handle of c; a bad one is an error of function.
Value importValue(Ctx &c, const char *function, LUValue h);
// A text of the host, in the context's encoding, as UTF-8.
std::string hostText(Ctx &c, const char *function, const char *text);

// Runs body at the library's boundary: an error is reported, the context's
// registers are back as they were, and the call returns fallback.
template <class R, class Body>
R guarded(LUContext h, const char *function, R fallback, Body body) {
  Ctx *c = findContext(h);
  if (!c) {
    deliver(std::string("<api>:0: ") + function + ": not a context handle");
    return fallback;
  }
  struct Depth {
    Ctx &c;
    Node *where, *userWhere;
    int pins = 0;
    explicit Depth(Ctx &ctx) : c(ctx), where(ctx.where), userWhere(ctx.userWhere) {
      if (c.apiDepth++ == 0) {
        c.stackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        // What an earlier call left there may name code collected since.
        c.where = where = nullptr;
        c.userWhere = userWhere = nullptr;
        c.startCall();
        return;
      }
      // A call from inside a callback: the script's code that the machine
      // goes back to must outlive the collections of this call.
      for (Node *n : {where, userWhere})
        if (n && n->arena) {
          c.pinned.push_back(n->arena);
          ++pins;
        }
    }
    ~Depth() {
      c.pinned.resize(c.pinned.size() - pins);
      c.where = where;
      c.userWhere = userWhere;
      if (--c.apiDepth == 0) {
        c.stackBase = 0;
        afterOutOfMemory(c);
      }
    }
  } depth{*c};
  try {
    return body(*c);
  } catch (const Error &e) {
    if (!e.reported) report(c, e.message);
  } catch (const std::bad_alloc &) {
    report(c, apiLocation(*c) + ": " + function + ": out of memory");
  }
  return fallback;
}

}  // namespace lumo
