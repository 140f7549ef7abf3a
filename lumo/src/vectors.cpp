// Vectors and bytevectors, with the optional start and end of R7RS on every
// procedure that takes a part of one.
#include <cstring>

#include "data.h"

namespace lumo {

namespace {

Value vector(Ctx &c, int argc, Value *argv) {
  Value v = makeVector(c, static_cast<size_t>(argc), kFalse);
  for (int i = 0; i < argc; ++i) slots(obj(v))[i] = argv[i];
  return v;
}

Value makeVectorP(Ctx &c, int argc, Value *argv) {
  int64_t n = fixArg(c, "make-vector", argv[0]);
  if (n < 0 || n > static_cast<int64_t>(kMaxWords)) c.fail("make-vector: bad length " + std::to_string(n));
  return makeVector(c, static_cast<size_t>(n), argc > 1 ? argv[1] : kFalse);
}

Value vectorRef(Ctx &c, int, Value *argv) {
  Obj *v = vectorArg(c, "vector-ref", argv[0]);
  return slots(v)[indexArg(c, "vector-ref", argv[1], v->aux)];
}

Value vectorSet(Ctx &c, int, Value *argv) {
  Obj *v = vectorArg(c, "vector-set!", argv[0]);
  Value *slot = slots(v) + indexArg(c, "vector-set!", argv[1], v->aux);
  *slot = argv[2];
  writeBarrier(c, v, argv[2], slot);
  return kUnspec;
}

Value vectorLength(Ctx &c, int, Value *argv) { return mkFix(vectorArg(c, "vector-length", argv[0])->aux); }

Value vectorToList(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  rangeArgs(c, "vector->list", argc, argv, 1, vectorArg(c, "vector->list", argv[0])->aux, &start, &end);
  Root r(c, kNil);
  for (size_t i = end; i-- > start;) r.set(cons(c, slots(obj(argv[0]))[i], r));
  return r;
}

Value listToVector(Ctx &c, int, Value *argv) {
  size_t n = properLength(c, "list->vector", argv[0]);
  Value v = makeVector(c, n, kFalse);
  size_t i = 0;
  for (Value l = argv[0]; is(l, T_PAIR); l = asPair(l)->cdr) slots(obj(v))[i++] = asPair(l)->car;
  return v;
}

Value vectorFill(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  rangeArgs(c, "vector-fill!", argc, argv, 2, vectorArg(c, "vector-fill!", argv[0])->aux, &start, &end);
  for (size_t i = start; i < end; ++i) slots(obj(argv[0]))[i] = argv[1];
  writeBarrier(c, obj(argv[0]), argv[1]);
  return kUnspec;
}

Value vectorCopy(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  rangeArgs(c, "vector-copy", argc, argv, 1, vectorArg(c, "vector-copy", argv[0])->aux, &start, &end);
  Value v = makeVector(c, end - start, kFalse);
  for (size_t i = start; i < end; ++i) slots(obj(v))[i - start] = slots(obj(argv[0]))[i];
  return v;
}

Value vectorCopyTo(Ctx &c, int argc, Value *argv) {
  Obj *to = vectorArg(c, "vector-copy!", argv[0]);
  size_t at = indexArg(c, "vector-copy!", argv[1], to->aux, true);
  size_t start, end;
  rangeArgs(c, "vector-copy!", argc, argv, 3, vectorArg(c, "vector-copy!", argv[2])->aux, &start, &end);
  if (end - start > to->aux - at) c.fail("vector-copy!: " + std::to_string(end - start) + " elements do not fit at " + std::to_string(at));
  std::memmove(slots(to) + at, slots(obj(argv[2])) + start, (end - start) * sizeof(Value));
  for (size_t i = at; i < at + (end - start); ++i) writeBarrier(c, to, slots(to)[i], slots(to) + i);
  return kUnspec;
}

Value vectorAppend(Ctx &c, int argc, Value *argv) {
  size_t total = 0;
  for (int i = 0; i < argc; ++i) total += vectorArg(c, "vector-append", argv[i])->aux;
  Value v = makeVector(c, total, kFalse);
  size_t at = 0;
  for (int i = 0; i < argc; ++i) {
    Obj *part = obj(argv[i]);
    for (uint32_t j = 0; j < part->aux; ++j) slots(obj(v))[at++] = slots(part)[j];
  }
  return v;
}

// ---- bytevectors ---------------------------------------------------------------

uint8_t byteArg(Ctx &c, const char *name, Value v) {
  if (!isFix(v) || fixVal(v) < 0 || fixVal(v) > 255) c.fail(who(name) + "not a byte (0 to 255): " + show(c, v));
  return static_cast<uint8_t>(fixVal(v));
}

Value bytevectorP(Ctx &, int, Value *argv) { return mkBool(is(argv[0], T_BYTEVECTOR)); }

Value makeBytevectorP(Ctx &c, int argc, Value *argv) {
  int64_t n = fixArg(c, "make-bytevector", argv[0]);
  if (n < 0) c.fail("make-bytevector: negative length " + std::to_string(n));
  uint8_t fill = argc > 1 ? byteArg(c, "make-bytevector", argv[1]) : 0;
  return makeBytevector(c, static_cast<size_t>(n), fill);
}

Value bytevector(Ctx &c, int argc, Value *argv) {
  for (int i = 0; i < argc; ++i) byteArg(c, "bytevector", argv[i]);
  Value v = makeBytevector(c, static_cast<size_t>(argc), 0);
  for (int i = 0; i < argc; ++i) bytevectorData(obj(v))[i] = static_cast<uint8_t>(fixVal(argv[i]));
  return v;
}

Value bytevectorRef(Ctx &c, int, Value *argv) {
  Obj *v = bytevectorArg(c, "bytevector-u8-ref", argv[0]);
  return mkFix(bytevectorData(v)[indexArg(c, "bytevector-u8-ref", argv[1], v->aux)]);
}

Value bytevectorSet(Ctx &c, int, Value *argv) {
  Obj *v = bytevectorArg(c, "bytevector-u8-set!", argv[0]);
  size_t i = indexArg(c, "bytevector-u8-set!", argv[1], v->aux);
  bytevectorData(v)[i] = byteArg(c, "bytevector-u8-set!", argv[2]);
  return kUnspec;
}

Value bytevectorLength(Ctx &c, int, Value *argv) { return mkFix(bytevectorArg(c, "bytevector-length", argv[0])->aux); }

Value bytevectorCopy(Ctx &c, int argc, Value *argv) {
  size_t start, end;
  rangeArgs(c, "bytevector-copy", argc, argv, 1, bytevectorArg(c, "bytevector-copy", argv[0])->aux, &start, &end);
  Value v = makeBytevector(c, end - start, 0);
  if (end > start) std::memcpy(bytevectorData(obj(v)), bytevectorData(obj(argv[0])) + start, end - start);
  return v;
}

Value bytevectorCopyTo(Ctx &c, int argc, Value *argv) {
  Obj *to = bytevectorArg(c, "bytevector-copy!", argv[0]);
  size_t at = indexArg(c, "bytevector-copy!", argv[1], to->aux, true);
  size_t start, end;
  rangeArgs(c, "bytevector-copy!", argc, argv, 3, bytevectorArg(c, "bytevector-copy!", argv[2])->aux, &start, &end);
  if (end - start > to->aux - at) c.fail("bytevector-copy!: " + std::to_string(end - start) + " bytes do not fit at " + std::to_string(at));
  std::memmove(bytevectorData(to) + at, bytevectorData(obj(argv[2])) + start, end - start);
  return kUnspec;
}

Value bytevectorAppend(Ctx &c, int argc, Value *argv) {
  size_t total = 0;
  for (int i = 0; i < argc; ++i) total += bytevectorArg(c, "bytevector-append", argv[i])->aux;
  Value v = makeBytevector(c, total, 0);
  size_t at = 0;
  for (int i = 0; i < argc; ++i) {
    Obj *part = obj(argv[i]);
    if (part->aux) std::memcpy(bytevectorData(obj(v)) + at, bytevectorData(part), part->aux);
    at += part->aux;
  }
  return v;
}

const Prim kVectorPrims[] = {
    LUMO_PRIM("vector", vector, 0, kAnyArgs), LUMO_PRIM("make-vector", makeVectorP, 1, 2),
    LUMO_PRIM("vector-ref", vectorRef, 2, 2), LUMO_PRIM("vector-set!", vectorSet, 3, 3),
    LUMO_PRIM("vector-length", vectorLength, 1, 1), LUMO_PRIM("vector->list", vectorToList, 1, 3),
    LUMO_PRIM("list->vector", listToVector, 1, 1), LUMO_PRIM("vector-fill!", vectorFill, 2, 4),
    LUMO_PRIM("vector-copy", vectorCopy, 1, 3), LUMO_PRIM("vector-copy!", vectorCopyTo, 3, 5),
    LUMO_PRIM("vector-append", vectorAppend, 0, kAnyArgs),
    LUMO_PRIM("bytevector?", bytevectorP, 1, 1), LUMO_PRIM("make-bytevector", makeBytevectorP, 1, 2),
    LUMO_PRIM("bytevector", bytevector, 0, kAnyArgs), LUMO_PRIM("bytevector-u8-ref", bytevectorRef, 2, 2),
    LUMO_PRIM("bytevector-u8-set!", bytevectorSet, 3, 3), LUMO_PRIM("bytevector-length", bytevectorLength, 1, 1),
    LUMO_PRIM("bytevector-copy", bytevectorCopy, 1, 3), LUMO_PRIM("bytevector-copy!", bytevectorCopyTo, 3, 5),
    LUMO_PRIM("bytevector-append", bytevectorAppend, 0, kAnyArgs),
};

}  // namespace

Value makeBytevector(Ctx &c, size_t n, uint8_t fill) {
  if (n > size_t(kMaxWords) * 8) c.fail("bytevector too long: " + std::to_string(n));
  Obj *o = c.alloc(T_BYTEVECTOR, static_cast<uint32_t>((n + 7) / 8));
  o->aux = static_cast<uint32_t>(n);
  std::memset(bytevectorData(o), fill, n);
  return val(o);
}

void defineVectors(Ctx &c) { registerPrims(c, kVectorPrims, sizeof kVectorPrims / sizeof kVectorPrims[0]); }

}  // namespace lumo
