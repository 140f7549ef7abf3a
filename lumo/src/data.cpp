// The argument checks shared by the data and port procedures, their
// registration, and those of them written in Scheme.
#include <cstring>

#include "data.h"

namespace lumo {

std::string who(const char *name) { return std::string(name) + ": "; }

int64_t fixArg(Ctx &c, const char *name, Value v) {
  // An integer too large for a fixnum is told apart from a value that is no integer at all.
  if (!isFix(v)) c.fail(who(name) + (is(v, T_BIGNUM) ? "integer out of range: " : "not an integer: ") + show(c, v));
  return fixVal(v);
}

// With inclusive, the position just past the last element is allowed, as an end of a range needs.
// For size 3, index 3 passes only then; otherwise 2 is the highest.
size_t indexArg(Ctx &c, const char *name, Value v, size_t size, bool inclusive) {
  int64_t i = fixArg(c, name, v);
  if (i < 0 || static_cast<uint64_t>(i) > size || (!inclusive && static_cast<uint64_t>(i) == size))
    c.fail(who(name) + "index out of range: " + std::to_string(i));
  return static_cast<size_t>(i);
}

// first is the position in argv of the optional start, and the end follows it. Missing ones
// default to 0 and length: with length 5 and only a start of 2, the range is 2 to 5.
void rangeArgs(Ctx &c, const char *name, int argc, Value *argv, int first, size_t length, size_t *start, size_t *end) {
  *start = argc > first ? indexArg(c, name, argv[first], length, true) : 0;
  *end = argc > first + 1 ? indexArg(c, name, argv[first + 1], length, true) : length;
  // Equal bounds are accepted and give an empty range.
  if (*end < *start) c.fail(who(name) + "end " + std::to_string(*end) + " before start " + std::to_string(*start));
}

size_t properLength(Ctx &c, const char *name, Value l) {
  size_t n = 0;
  Value slow = l;
  while (is(l, T_PAIR)) {
    c.step();
    l = asPair(l)->cdr;
    ++n;
    if (n % 2 == 0) {
      // slow moves one pair for every two of l, so in a cycle the two meet. For a list of two
      // pairs a and b that loops back to a, both stand at a after four steps and the call fails
      // instead of running on.
      slow = asPair(slow)->cdr;
      if (slow == l && is(l, T_PAIR)) c.fail(who(name) + "circular list");
    }
  }
  // Catches a dotted tail as well as an argument that is no list; the empty list gives 0.
  if (l != kNil) c.fail(who(name) + "not a proper list");
  return n;
}

Obj *vectorArg(Ctx &c, const char *name, Value v) {
  if (!is(v, T_VECTOR)) c.fail(who(name) + "not a vector: " + show(c, v));
  return obj(v);
}

Obj *bytevectorArg(Ctx &c, const char *name, Value v) {
  if (!is(v, T_BYTEVECTOR)) c.fail(who(name) + "not a bytevector: " + show(c, v));
  return obj(v);
}

// The procedures the Scheme code below calls, which it names with a %.
const char *const kAliased[] = {"list->string", "string->list", "list->vector", "vector->list",
                                "close-port",   "open-input-file", "open-output-file"};

// Unlike definePrims, this gives each entry its plain name, and adds a % name only for those in
// kAliased. Both names refer to the same primitive, so redefining list->string in a script leaves
// %list->string as it was. A procedure newly called with a % in the Scheme code below needs its
// alias from one of these two routes.
void registerPrims(Ctx &c, const Prim *table, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    Value v = val(&table[i]);
    setGlobal(c, c.global(c.intern(table[i].name)), v);
    for (const char *name : kAliased)
      if (std::strcmp(name, table[i].name) == 0) setGlobal(c, c.global(c.intern(std::string("%") + name)), v);
  }
}

void defineData(Ctx &c) {
  defineChars(c);
  defineStrings(c);
  defineVectors(c);
  defineLists(c);
  definePorts(c);
}

// The procedures that call procedures. Each takes the primitives it uses
// under their % names, so a script that redefines map or list->string does
// not change them.
const char kDataPrelude[] = R"(
(define (string-map f s . ss)
  (%list->string (%apply map f (%string->list s) (map %string->list ss))))
(define (string-for-each f s . ss)
  (%apply for-each f (%string->list s) (map %string->list ss)))
(define (vector-map f v . vs)
  (%list->vector (%apply map f (%vector->list v) (map %vector->list vs))))
(define (vector-for-each f v . vs)
  (%apply for-each f (%vector->list v) (map %vector->list vs)))
(define (member x l . same)
  (if (%null? same)
      (%member x l)
      (let loop ((l l))
        (if (%pair? l) (if ((%car same) x (%car l)) l (loop (%cdr l))) #f))))
(define (assoc x l . same)
  (if (%null? same)
      (%assoc x l)
      (let loop ((l l))
        (if (%pair? l) (if ((%car same) x (%car (%car l))) (%car l) (loop (%cdr l))) #f))))
(define (call-with-port port f)
  (call-with-values (lambda () (f port))
    (lambda results (%close-port port) (%apply values results))))
(define (call-with-input-file name f) (call-with-port (%open-input-file name) f))
(define (call-with-output-file name f) (call-with-port (%open-output-file name) f))
(define (with-input-from-file name thunk)
  (call-with-input-file name
    (lambda (port) (parameterize ((%current-input-port port)) (thunk)))))
(define (with-output-to-file name thunk)
  (call-with-output-file name
    (lambda (port) (parameterize ((%current-output-port port)) (thunk)))))
)";
// The length of the text without the literal's terminating NUL.
const size_t kDataPreludeSize = sizeof kDataPrelude - 1;

}  // namespace lumo
