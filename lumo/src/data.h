// Internal to the files of characters, strings, vectors, bytevectors, lists
// and ports: argument checks and the registration of their tables.
#pragma once

#include <string>

#include "internal.h"

namespace lumo {

inline Pair *asPair(Value v) { return static_cast<Pair *>(obj(v)); }
inline String *asString(Value v) { return static_cast<String *>(obj(v)); }

std::string who(const char *name);  // "name: "
int64_t fixArg(Ctx &c, const char *name, Value v);
// An index in [0, size); with inclusive, in [0, size].
size_t indexArg(Ctx &c, const char *name, Value v, size_t size, bool inclusive = false);
// The optional start and end at argv[first] and argv[first + 1] of a
// sequence of length: 0 and length when absent, start <= end <= length.
void rangeArgs(Ctx &c, const char *name, int argc, Value *argv, int first, size_t length, size_t *start, size_t *end);
// The length of a proper list; a dotted or circular one is an error.
size_t properLength(Ctx &c, const char *name, Value list);
Obj *vectorArg(Ctx &c, const char *name, Value v);
Obj *bytevectorArg(Ctx &c, const char *name, Value v);

// Each name is defined; those the library's own Scheme code calls also with
// a leading %, which a script's redefinitions do not reach.
void registerPrims(Ctx &c, const Prim *table, size_t count);

void defineChars(Ctx &c);
void defineStrings(Ctx &c);
void defineVectors(Ctx &c);
void defineLists(Ctx &c);
void definePorts(Ctx &c);

#define LUMO_PRIM(name, fn, min, max) {{T_PRIM | kStatic, 0}, name, fn, min, max, P_PLAIN}
constexpr int16_t kAnyArgs = -1;

}  // namespace lumo
