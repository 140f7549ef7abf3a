// Control: multiple values, the dynamic environment (dynamic-wind, exception
// handlers, parameters), error objects and raise, records, promises, and the
// arity of procedures for case-lambda.
//
// The dynamic environment is the context's dyn register, a list innermost
// first of entries:
//   (before . after)     a dynamic-wind extent
//   (#t . handlers)      the handler stack in force, innermost first
//   (parameter . value)  a parameterize binding
// A continuation keeps the dyn of its capture; resuming it from another one
// runs the after and before thunks on the way (%travel below), so a
// continuation kept by the host and resumed in a later library call enters
// the script's extents again.
#include <cstring>

#include "internal.h"

namespace lumo {

namespace {

// Makes no check of its own: callers test for T_PAIR first or read a structure built of pairs,
// such as a dyn entry or a promise's box.
Pair *P(Value v) { return static_cast<Pair *>(obj(v)); }
std::string who(const char *name) { return std::string(name) + ": "; }

// ---- records ------------------------------------------------------------------------
// A record type: slot 0 its name, slot 1 the list of field names; aux the
// number of fields. A record: slot 0 its type, then the fields.

Value makeRecordType(Ctx &c, Value name, Value fields) {
  // Both values are held in roots across the alloc below, and the slots are then filled from the
  // roots.
  Root n(c, name), f(c, fields);
  uint32_t count = 0;
  for (Value l = fields; is(l, T_PAIR); l = P(l)->cdr) ++count;
  Obj *t = c.alloc(T_RECTYPE, 2);
  // recordMake sizes an instance from this count, so it needs no walk of the field list.
  t->aux = count;
  slots(t)[0] = n;
  slots(t)[1] = f;
  return val(t);
}

Value rectypeArg(Ctx &c, const char *name, Value v) {
  // Handing v back lets the check sit inside another call, as in recordIndex.
  if (!is(v, T_RECTYPE)) c.fail(who(name) + "not a record type: " + show(c, v));
  return v;
}

// The index of a field by name, from 1 (slot 0 is the type).
uint32_t fieldIndex(Ctx &c, Value type, Value field) {
  uint32_t i = 1;
  // Names are compared by identity, which suits interned symbols. In a type with fields (x y z), y
  // gives 2; if a name occurs twice, the first position wins.
  for (Value l = slots(obj(type))[1]; is(l, T_PAIR); l = P(l)->cdr, ++i)
    if (P(l)->car == field) return i;
  c.fail("record type " + show(c, slots(obj(type))[0]) + " has no field " + show(c, field));
}

// Receives the quoted type name and the quoted field specs from the define-record-type macro.
// Specs ((x get-x) (y get-y set-y!) z) reduce to the names (x y z); accessors and modifiers are
// defined separately by %record-fields.
Value makeRecTypeP(Ctx &c, int, Value *argv) {
  if (!is(argv[0], T_SYMBOL)) c.fail("define-record-type: the type's name must be a symbol, not " + show(c, argv[0]));
  // fields: the fields of define-record-type, (name accessor ...) or name
  Root names(c, kNil);
  std::vector<Value> list;
  for (Value l = argv[1]; is(l, T_PAIR); l = P(l)->cdr) list.push_back(is(P(l)->car, T_PAIR) ? P(P(l)->car)->car : P(l)->car);
  // Working from the last name to the first lets each cons go on the front and still keep the
  // declared order. It also means that, of several bad names, the last one is reported. The test
  // comes before the decrement, so an empty list does not wrap the unsigned index.
  for (size_t i = list.size(); i-- > 0;) {
    if (!is(list[i], T_SYMBOL)) c.fail("define-record-type: a field name must be a symbol, not " + show(c, list[i]));
    names.set(cons(c, list[i], names));
  }
  return makeRecordType(c, argv[0], names);
}

// Maps the constructor's argument order to slot numbers. For a type with fields (x y) and a
// constructor taking (y x), the result is #(2 1). The macro calls this once, when the constructor
// is defined, so an unknown field name fails there and not at the first construction.
Value recordIndices(Ctx &c, int, Value *argv) {
  rectypeArg(c, "define-record-type", argv[0]);
  size_t n = 0;
  for (Value l = argv[1]; is(l, T_PAIR); l = P(l)->cdr) ++n;
  Value v = makeVector(c, n, kFalse);
  size_t i = 0;
  for (Value l = argv[1]; is(l, T_PAIR); l = P(l)->cdr) slots(obj(v))[i++] = mkFix(fieldIndex(c, argv[0], P(l)->car));
  return v;
}

Value recordIndex(Ctx &c, int, Value *argv) { return mkFix(fieldIndex(c, rectypeArg(c, "define-record-type", argv[0]), argv[1])); }

// (%record-make type indices value ...)
Value recordMake(Ctx &c, int argc, Value *argv) {
  // The type is not checked here, because the constructor that the macro builds passes the same
  // type it gave to %record-indices.
  uint32_t fields = obj(argv[0])->aux;
  Obj *r = c.alloc(T_RECORD, 1 + fields);
  r->aux = fields;
  slots(r)[0] = argv[0];
  // A field that the constructor does not name keeps this #f until a modifier sets it.
  for (uint32_t i = 1; i <= fields; ++i) slots(r)[i] = kFalse;
  // Values start at argv[2], so value i pairs with index i - 2. With indices #(2 1), the first
  // value goes to slot 2 and the second to slot 1. The macro's lambda has one parameter per index,
  // which keeps the two counts equal.
  for (int i = 2; i < argc; ++i) slots(r)[fixVal(slots(obj(argv[1]))[i - 2])] = argv[i];
  return val(r);
}

Value recordOf(Ctx &c, Value type, Value r) {
  if (!is(r, T_RECORD) || slots(obj(r))[0] != type)
    c.fail("not a record of type " + show(c, slots(obj(type))[0]) + ": " + show(c, r));
  return r;
}
Value recordIs(Ctx &, int, Value *argv) { return mkBool(is(argv[0], T_RECORD) && slots(obj(argv[0]))[0] == argv[1]); }
Value recordRef(Ctx &c, int, Value *argv) { return slots(obj(recordOf(c, argv[0], argv[2])))[fixVal(argv[1])]; }
Value recordSet(Ctx &c, int, Value *argv) {
  slots(obj(recordOf(c, argv[0], argv[2])))[fixVal(argv[1])] = argv[3];
  writeBarrier(c, obj(argv[2]), argv[3]);
  return kUnspec;
}

// ---- error objects ----------------------------------------------------------------------
// Records of the type in the global %error-type: message, irritants, kind,
// and the report shown when nothing catches it.

Value errorType(Ctx &c) { return c.global(c.intern("%error-type"))->value; }
// The type is read from its global at each test, so defineControl must have set that global before
// any error object is made or tested.
bool isErrorObject(Ctx &c, Value v) { return is(v, T_RECORD) && slots(obj(v))[0] == errorType(c); }

Value errorArg(Ctx &c, const char *name, Value v) {
  if (!isErrorObject(c, v)) c.fail(who(name) + "not an error object: " + show(c, v));
  return v;
}

Value errorObjectP(Ctx &c, int, Value *argv) { return mkBool(isErrorObject(c, argv[0])); }
// Slot numbers follow the field list built in defineControl: 1 message, 2 irritants, 3 kind, 4
// line.
Value errorMessage(Ctx &c, int, Value *argv) { return slots(obj(errorArg(c, "error-object-message", argv[0])))[1]; }
Value errorIrritants(Ctx &c, int, Value *argv) { return slots(obj(errorArg(c, "error-object-irritants", argv[0])))[2]; }
// A table entry holds a plain function with no room for an extra argument, so the kind is a
// template parameter and each predicate gets its own instance. Anything that is not an error
// object answers #f.
template <ErrorKind K>
Value errorKindP(Ctx &c, int, Value *argv) { return mkBool(isErrorObject(c, argv[0]) && slots(obj(argv[0]))[3] == mkFix(K)); }

// Does not look at the handler stack. It leaves by a C++ exception that carries the object, which
// is why there is no return value.
Value raiseP(Ctx &c, int, Value *argv) { raiseValue(c, argv[0]); }

// The line an error with this message would be reported as, where the
// machine is now.
std::string reportAt(Ctx &c, const std::string &what) {
  // Lets fail put the position in front of the text and catches what it throws, so the format of
  // that prefix stays in one place.
  try {
    c.fail(what);
  } catch (const Error &e) {
    return e.message;
  }
}

// Keeps two texts: the bare message for the error object, and the message with its irritants for
// the report line. (error "bad index:" 7 9) stores the message "bad index:" and the irritants (7
// 9), while the report reads "bad index: 7 9" after its position.
Value errorP(Ctx &c, int argc, Value *argv) {
  std::string message;
  if (is(argv[0], T_STRING)) {
    message = stringUtf8(argv[0]);
  } else {
    // A first argument that is not a string is printed into one, so the message slot holds a
    // string in either case.
    printValue(c, argv[0], false, message, 200);
  }
  std::string text = message;
  for (int i = 1; i < argc; ++i) {
    text += ' ';
    printValue(c, argv[i], true, text, text.size() + 200);
  }
  Root irritants(c, kNil);
  // Runs from the last argument down to argv[1], leaving out the message in argv[0]. Consing
  // backwards keeps the irritants in call order.
  for (int i = argc; i-- > 1;) irritants.set(cons(c, argv[i], irritants));
  raiseValue(c, makeErrorObject(c, ERR_PLAIN, message, irritants, reportAt(c, text)));
}

// ---- the dynamic environment -------------------------------------------------------------

Value dynP(Ctx &c, int, Value *) { return c.dyn; }
Value setDynP(Ctx &c, int, Value *argv) {
  c.dyn = argv[0];
  return kUnspec;
}
Value handlersP(Ctx &c, int, Value *) {
  for (Value d = c.dyn; is(d, T_PAIR); d = P(d)->cdr)
    if (P(P(d)->car)->car == kTrue) return P(P(d)->car)->cdr;
  return kNil;
}
Value contDyn(Ctx &c, int, Value *argv) {
  if (!is(argv[0], T_CONT)) c.fail("not a continuation: " + show(c, argv[0]));
  return static_cast<Cont *>(obj(argv[0]))->dyn;
}
// The longest common tail of two dynamic environments.
Value commonTail(Ctx &, int, Value *argv) {
  auto length = [](Value l) {
    size_t n = 0;
    for (; is(l, T_PAIR); l = P(l)->cdr) ++n;
    return n;
  };
  Value a = argv[0], b = argv[1];
  // Leaving or entering extents, one list is a tail of the other: found in
  // as many steps as the extents crossed, however deep the two lie.
  for (Value x = a, y = b;;) {
    if (x == b) return b;
    if (y == a) return a;
    bool more = false;
    if (is(x, T_PAIR)) x = P(x)->cdr, more = true;
    if (is(y, T_PAIR)) y = P(y)->cdr, more = true;
    if (!more) break;
  }
  size_t n = length(a), m = length(b);
  for (; n > m; --n) a = P(a)->cdr;
  for (; m > n; --m) b = P(b)->cdr;
  while (a != b) {
    a = P(a)->cdr;
    b = P(b)->cdr;
  }
  return a;
}
bool isWind(Value e) { return is(e, T_PAIR) && P(e)->car != kTrue && !is(P(e)->car, T_PARAM); }
Value windP(Ctx &, int, Value *argv) { return mkBool(isWind(argv[0])); }
// Whether a dynamic-wind extent lies between either environment and their
// common tail. Travelling where none does only changes the environment:
// a raise re-raised by guard after guard crosses each one's handler
// entries twice, and walks them here rather than a step of Scheme each.
Value windsBetween(Ctx &, int, Value *argv) {
  for (int i = 0; i < 2; ++i)
    for (Value d = argv[i]; d != argv[2] && is(d, T_PAIR); d = P(d)->cdr)
      if (isWind(P(d)->car)) return kTrue;
  return kFalse;
}

// ---- values, parameters, promises ------------------------------------------------------------

Value valuesP(Ctx &c, int argc, Value *argv) {
  // A single value is passed on unwrapped. None or several become one T_VALUES object holding a
  // list, so Scheme code such as %with-handlers can keep a thunk's whole result in one variable
  // and return it intact.
  if (argc == 1) return argv[0];
  Root l(c, kNil);
  for (int i = argc; i-- > 0;) l.set(cons(c, argv[i], l));
  Obj *v = c.alloc(T_VALUES, 1);
  slots(v)[0] = l;
  return val(v);
}
Value valuesQ(Ctx &, int, Value *argv) { return mkBool(is(argv[0], T_VALUES)); }
// Expects a T_VALUES object without checking; call-with-values asks %values? first.
Value valuesList(Ctx &, int, Value *argv) { return slots(obj(argv[0]))[0]; }

Value makeParamP(Ctx &c, int, Value *argv) { return makeParam(c, argv[0], argv[1]); }
Value paramConverter(Ctx &c, int, Value *argv) {
  // %parameterize calls this for each parameter before it changes the register, so a wrong operand
  // fails with no binding in force. The converters run there too, still in the outer environment.
  // A result of #f means the value is bound unconverted.
  if (!is(argv[0], T_PARAM)) c.fail("parameterize: not a parameter: " + show(c, argv[0]));
  return slots(obj(argv[0]))[1];
}

// A promise: slot 0 a box (done . value-or-thunk) that promises chained by
// delay-force come to share.
Value makePromiseP(Ctx &c, int, Value *argv) {
  Root box(c, cons(c, argv[0], argv[1]));
  Obj *p = c.alloc(T_PROMISE, 1);
  slots(p)[0] = box;
  return val(p);
}
Value promiseQ(Ctx &, int, Value *argv) { return mkBool(is(argv[0], T_PROMISE)); }
Value promiseDone(Ctx &, int, Value *argv) { return P(slots(obj(argv[0]))[0])->car; }
Value promiseValue(Ctx &, int, Value *argv) { return P(slots(obj(argv[0]))[0])->cdr; }
Value promiseUpdate(Ctx &c, int, Value *argv) {
  if (!is(argv[0], T_PROMISE)) c.fail("force: a delay-force body gave no promise: " + show(c, argv[0]));
  Value from = slots(obj(argv[0]))[0], to = slots(obj(argv[1]))[0];
  P(to)->car = P(from)->car;
  P(to)->cdr = P(from)->cdr;
  slots(obj(argv[0]))[0] = to;
  writeBarrier(c, obj(to), P(to)->car);
  writeBarrier(c, obj(to), P(to)->cdr);
  writeBarrier(c, obj(argv[0]), to);
  return kUnspec;
}

// Whether a closure takes n arguments, for case-lambda.
Value acceptsP(Ctx &, int, Value *argv) {
  // The closure keeps its LambdaNode as an integer, which is turned back into a pointer here. The
  // argument must be a closure; case-lambda passes only the results of lambda expressions.
  auto *lam = reinterpret_cast<LambdaNode *>(static_cast<uintptr_t>(static_cast<Closure *>(obj(argv[0]))->lambda));
  int64_t n = fixVal(argv[1]);
  // Without a rest parameter the count must match exactly. For (a b . r), required is 2, so 2 and
  // 3 arguments are accepted and 1 is not.
  return mkBool(n == lam->required || (lam->rest && n > lam->required));
}

Value procedureCheck(Ctx &c, int, Value *argv) {
  // The caller's name arrives as a symbol, so the message names the procedure the script called,
  // such as with-exception-handler.
  if (!isProcedure(argv[1])) c.fail(who(static_cast<Symbol *>(obj(argv[0]))->name.c_str()) + "not a procedure: " + show(c, argv[1]));
  return kUnspec;
}

// An entry's place in the table is its identity: defineControl stores the index plus 1 in the
// macro object and macroSpec uses it to find the text again.
struct LazySyntax {
  const char *name;
  // Source of one syntax-rules form. In guard, the handler first leaves through guard-k, so the
  // clauses run in the dynamic environment of the guard form. If none matches, handler-k goes back
  // to the point of the raise and raise-continuable passes the condition to the outer handlers
  // from there.
  const char *rules;
};

// The macros of the library, read when analysis first meets one of them,
// so that their text costs the creation of a context nothing.
const LazySyntax kLazySyntax[] = {
    {"parameterize", R"((syntax-rules ()
    ((_ ((p v) ...) body ...) (%parameterize (%list p ...) (%list v ...) (lambda () body ...)))))"},
    // The handler entry is pushed, and popped when the body returns (a body
    // that returns has left the dynamic environment as it found it; one left
    // or re-entered by a continuation is rewound by %travel), so a normal
    // return calls no continuation and makes next to nothing. The handler
    // runs the clauses in the guard's dynamic environment through guard-k,
    // and re-raises in the raise's through handler-k.
    {"guard", R"((syntax-rules ()
    ((_ (var clause ...) body ...)
     ((%call/cc
       (lambda (guard-k)
         (%set-dyn!
          (%cons (%cons #t
                        (%cons (lambda (condition)
                                 ((%call/cc
                                   (lambda (handler-k)
                                     (guard-k
                                      (lambda ()
                                        (let ((var condition))
                                          (%guard-clauses (handler-k (lambda () (raise-continuable condition))) clause ...))))))))
                               (%handlers)))
                 (%dyn)))
         (let ((result (let () body ...)))
           (%set-dyn! (%cdr (%dyn)))
           (lambda () result))))))))"},
    {"%guard-clauses", R"((syntax-rules (else)
    ((_ reraise clause ... (else e ...)) (cond clause ... (else e ...)))
    ((_ reraise clause ...) (cond clause ... (else reraise)))))"},
    {"delay-force", R"((syntax-rules () ((_ e) (%make-promise #f (lambda () e)))))"},
    {"delay", R"((syntax-rules () ((_ e) (%make-promise #f (lambda () (%make-promise #t e))))))"},
    {"case-lambda", R"((syntax-rules ()
    ((_ (formals body ...) ...) (%case-lambda (%list (lambda formals body ...) ...)))))"},
    {"let*-values", R"((syntax-rules ()
    ((_ () body ...) (let () body ...))
    ((_ ((formals e) rest ...) body ...)
     (call-with-values (lambda () e) (lambda formals (let*-values (rest ...) body ...))))))"},
    {"let-values", R"((syntax-rules ()
    ((_ (binding ...) body ...) (%let-values (binding ...) () body ...))))"},
    {"%let-values", R"((syntax-rules ()
    ((_ () ((formals t) ...) body ...) (%let-values-bind ((formals t) ...) body ...))
    ((_ ((formals e) rest ...) (done ...) body ...)
     (let ((t (call-with-values (lambda () e) %list)))
       (%let-values (rest ...) (done ... (formals t)) body ...)))))"},
    {"%let-values-bind", R"((syntax-rules ()
    ((_ () body ...) (let () body ...))
    ((_ ((formals t) rest ...) body ...) (%apply (lambda formals (%let-values-bind (rest ...) body ...)) t))))"},
    {"define-values", R"((syntax-rules ()
    ((_ formals e) (begin (%define-each formals) (%assign-each formals (call-with-values (lambda () e) %list))))))"},
    {"%define-each", R"((syntax-rules ()
    ((_ ()) (begin))
    ((_ (v . rest)) (begin (define v #f) (%define-each rest)))
    ((_ v) (define v #f))))"},
    {"%assign-each", R"((syntax-rules ()
    ((_ () l) #t)
    ((_ (v . rest) l) (let ((t l)) (set! v (%car t)) (%assign-each rest (%cdr t))))
    ((_ v l) (set! v l))))"},
    {"define-record-type", R"((syntax-rules ()
    ((_ type (constructor field ...) predicate spec ...)
     (begin
       (define type (%make-rectype 'type '(spec ...)))
       (define constructor
         (let ((indices (%record-indices type '(field ...))))
           (lambda (field ...) (%record-make type indices field ...))))
       (define predicate (lambda (x) (%record-is? x type)))
       (%record-fields type spec ...)))
    ((_ type #f predicate spec ...)
     (begin
       (define type (%make-rectype 'type '(spec ...)))
       (define predicate (lambda (x) (%record-is? x type)))
       (%record-fields type spec ...)))))"},
    {"%record-fields", R"((syntax-rules ()
    ((_ type) (begin))
    ((_ type (field accessor) spec ...)
     (begin (%record-accessor type field accessor) (%record-fields type spec ...)))
    ((_ type (field accessor modifier) spec ...)
     (begin (%record-accessor type field accessor)
            (define modifier (let ((i (%record-index type 'field))) (lambda (r v) (%record-set! type i r v))))
            (%record-fields type spec ...)))
    ((_ type field spec ...) (%record-fields type spec ...))))"},
    {"%record-accessor", R"((syntax-rules ()
    ((_ type field accessor)
     (define accessor (let ((i (%record-index type 'field))) (lambda (r) (%record-ref type i r)))))))"},
    {"import", R"((syntax-rules () ((_ set ...) (%import-all '(set ...) (%here)))))"},
    {"define-library", R"((syntax-rules () ((_ name decl ...) (%define-library 'name '(decl ...) (%here)))))"},
};

// Fills the function field of the eval entry, whose P_EVAL kind sets it apart from the plain
// primitives.
Value special(Ctx &c, int, Value *) { c.fail("internal error: special primitive called directly"); }

constexpr int16_t kAny = -1;
#define PRIM(name, fn, min, max) {{T_PRIM | kStatic, 0}, name, fn, min, max, P_PLAIN}
const Prim kControl[] = {
    PRIM("values", valuesP, 0, kAny), PRIM("values?", valuesQ, 1, 1), PRIM("values->list", valuesList, 1, 1),
    PRIM("raise", raiseP, 1, 1), PRIM("error", errorP, 1, kAny),
    PRIM("error-object?", errorObjectP, 1, 1), PRIM("error-object-message", errorMessage, 1, 1),
    PRIM("error-object-irritants", errorIrritants, 1, 1),
    PRIM("read-error?", errorKindP<ERR_READ>, 1, 1), PRIM("file-error?", errorKindP<ERR_FILE>, 1, 1),
    PRIM("dyn", dynP, 0, 0), PRIM("set-dyn!", setDynP, 1, 1), PRIM("handlers", handlersP, 0, 0),
    PRIM("cont-dyn", contDyn, 1, 1), PRIM("common-tail", commonTail, 2, 2), PRIM("wind?", windP, 1, 1),
    PRIM("winds-between?", windsBetween, 3, 3),
    PRIM("make-param", makeParamP, 2, 2), PRIM("param-converter", paramConverter, 1, 1),
    PRIM("make-promise", makePromiseP, 2, 2), PRIM("promise?", promiseQ, 1, 1),
    PRIM("promise-done?", promiseDone, 1, 1), PRIM("promise-value", promiseValue, 1, 1),
    PRIM("promise-update!", promiseUpdate, 2, 2),
    PRIM("make-rectype", makeRecTypeP, 2, 2), PRIM("record-indices", recordIndices, 2, 2),
    PRIM("record-index", recordIndex, 2, 2), PRIM("record-make", recordMake, 2, kAny),
    PRIM("record-is?", recordIs, 2, 2), PRIM("record-ref", recordRef, 3, 3), PRIM("record-set!", recordSet, 4, 4),
    PRIM("accepts?", acceptsP, 2, 2), PRIM("check-procedure", procedureCheck, 2, 2),
    {{T_PRIM | kStatic, 0}, "eval", special, 1, 2, P_EVAL},
};
#undef PRIM

}  // namespace

Value makeErrorObject(Ctx &c, ErrorKind kind, const std::string &message, Value irritants, const std::string &line) {
  Root i(c, irritants);
  // Each string is rooted as soon as it is made, since further allocations follow.
  Root m(c, makeString(c, message.data(), message.size()));
  Root l(c, makeString(c, line.data(), line.size()));
  // Five slots are the type and four fields; aux counts the fields alone, as in recordMake.
  Obj *r = c.alloc(T_RECORD, 5);
  r->aux = 4;
  slots(r)[0] = errorType(c);
  slots(r)[1] = m;
  slots(r)[2] = i;
  slots(r)[3] = mkFix(kind);
  slots(r)[4] = l;
  return val(r);
}

Value errorObjectFor(Ctx &c, const Error &e) {
  // The message without its "file:line: ", found as the first ":digits: ".
  const std::string &s = e.message;
  // Stays 0 when no position is found, and the whole text then becomes the message.
  size_t what = 0;
  for (size_t i = s.find(':'); i != std::string::npos; i = s.find(':', i + 1)) {
    size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    // Needs at least one digit, then a colon and a space. In "a.scm:12: car: not a pair" the first
    // colon is followed by 12 and ": ", so the message is "car: not a pair". In "x: 3" no digit
    // follows the colon directly, so the search goes on.
    if (j > i + 1 && j + 1 < s.size() && s[j] == ':' && s[j + 1] == ' ') {
      what = j + 2;
      break;
    }
  }
  // The full text, position included, is kept as the report line.
  return makeErrorObject(c, ERR_PLAIN, s.substr(what), kNil, s);
}

std::string uncaughtLine(Ctx &c, Value raised) {
  // An error object carries the line made at its creation, so raising it again elsewhere still
  // reports the first place. Other values get the position of the present raise.
  if (isErrorObject(c, raised)) return stringUtf8(slots(obj(raised))[4]);
  return reportAt(c, "uncaught exception: " + show(c, raised));
}

void raiseValue(Ctx &c, Value raised) {
  // The report is worked out before the throw, while the machine still stands at the raise, even
  // if the exception is later handled.
  Error e{uncaughtLine(c, raised)};
  e.raised = raised;
  throw e;
}

void failKind(Ctx &c, ErrorKind kind, const std::string &what) {
  raiseValue(c, makeErrorObject(c, kind, what, kNil, reportAt(c, what)));
}

// init is stored as given; make-parameter has already applied the converter to it. converter is #f
// when there is none.
Value makeParam(Ctx &c, Value init, Value converter) {
  Root i(c, init), cv(c, converter);
  Obj *p = c.alloc(T_PARAM, 2);
  slots(p)[0] = i;
  slots(p)[1] = cv;
  return val(p);
}

Value paramValue(Ctx &c, Value param) {
  // Searches from the innermost entry, so with p bound to 1 and then to 2 inside, 2 is found.
  // Outside any binding the initial value in slot 0 is used.
  for (Value d = c.dyn; is(d, T_PAIR); d = P(d)->cdr)
    if (P(P(d)->car)->car == param) return P(P(d)->car)->cdr;
  return slots(obj(param))[0];
}

void definePrims(Ctx &c, const Prim *table, size_t count, std::initializer_list<const char *> visible) {
  // The globals refer to the table entries themselves, so the table must live as long as the
  // context.
  for (const Prim *p = table; p < table + count; ++p) {
    Value v = val(p);
    bool shown = false;
    for (const char *name : visible) shown = shown || std::strcmp(name, p->name) == 0;
    if (shown) setGlobal(c, c.global(c.intern(p->name)), v);
    // Every entry gets its % name, on which the Scheme code relies; only those in visible also get
    // the plain one.
    setGlobal(c, c.global(c.intern(std::string("%") + p->name)), v);
  }
}

Value macroSpec(Ctx &c, Value macro) {
  Obj *m = obj(macro);
  if (!slots(m)[0]) {
    // Its own code holds the text read, as a top-level define-syntax's does.
    const char *text = kLazySyntax[m->aux - 1].rules;
    uint16_t saved = c.currentFile;
    c.currentFile = c.preludeFile;
    size_t pos = 0;
    uint32_t line = 1;
    Value rules = readDatum(c, text, std::strlen(text), &pos, &line);
    c.currentFile = saved;
    auto *arena = new Arena;
    c.arenas.push_back(arena);
    auto *holder = arena->make<ConstNode>();
    holder->file = c.preludeFile;
    holder->value = rules;
    arena->constants.push_back(&holder->value);
    slots(obj(macro))[0] = static_cast<Value>(reinterpret_cast<uintptr_t>(static_cast<Node *>(holder)));
  }
  return reinterpret_cast<ConstNode *>(static_cast<uintptr_t>(slots(obj(macro))[0]))->value;
}

void defineControl(Ctx &c) {
  for (uint32_t i = 0; i < sizeof kLazySyntax / sizeof *kLazySyntax; ++i) {
    Obj *m = c.alloc(T_MACRO, 1);
    m->aux = i + 1;
    // This zero is what macroSpec tests for to know that the text is unread.
    slots(m)[0] = 0;
    setGlobal(c, c.global(c.intern(kLazySyntax[i].name)), val(m));
  }
  definePrims(c, kControl, sizeof kControl / sizeof *kControl,
              {"values", "raise", "error", "error-object?", "error-object-message", "error-object-irritants", "read-error?",
               "file-error?", "promise?", "eval"});
  Root fields(c, kNil);
  // Listed backwards because each cons goes on the front. The result is (message irritants kind
  // line), matching slots 1 to 4 as makeErrorObject fills them.
  for (const char *f : {"line", "kind", "irritants", "message"}) fields.set(cons(c, val(c.intern(f)), fields));
  setGlobal(c, c.global(c.intern("%error-type")), makeRecordType(c, val(c.intern("error-object")), fields));
}

}  // namespace lumo

namespace lumo {

// The parts written in Scheme. Their templates name the built-in procedures
// by their %names, which scripts do not redefine.
const char kControlPrelude[] = R"(
(define (%with-handlers hs thunk)
  (let ((d (%dyn)))
    (%set-dyn! (%cons (%cons #t hs) d))
    (let ((r (thunk)))
      (%set-dyn! d)
      r)))
(define (with-exception-handler handler thunk)
  (%check-procedure 'with-exception-handler handler)
  (%check-procedure 'with-exception-handler thunk)
  (%with-handlers (%cons handler (%handlers)) thunk))
(define (%handle obj)
  (let ((hs (%handlers)))
    (%with-handlers (%cdr hs) (lambda () ((%car hs) obj) (%raise obj)))))
(define (raise-continuable obj)
  (let ((hs (%handlers)))
    (if (%null? hs)
        (%raise obj)
        (%with-handlers (%cdr hs) (lambda () ((%car hs) obj))))))
(define (dynamic-wind before thunk after)
  (before)
  (let ((d (%dyn)))
    (%set-dyn! (%cons (%cons before after) d))
    (let ((r (thunk)))
      (%set-dyn! d)
      (after)
      r)))
(define (%rewind from to)
  (let ((common (%common-tail from to)))
    (if (%winds-between? from to common)
        (begin
          (let unwind ((f from))
            (if (%eq? f common)
                #t
                (begin (%set-dyn! (%cdr f))
                       (if (%wind? (%car f)) ((%cdr (%car f))))
                       (unwind (%cdr f)))))
          (let wind ((t to))
            (if (%eq? t common)
                #t
                (begin (wind (%cdr t))
                       (if (%wind? (%car t)) ((%car (%car t))))
                       (%set-dyn! t)))))
        (%set-dyn! to))))
(define (%travel k v)
  (%rewind (%dyn) (%cont-dyn k))
  (k v))
(define (call-with-values producer consumer)
  (let ((v (producer)))
    (if (%values? v) (%apply consumer (%values->list v)) (consumer v))))
(define (make-parameter value . converter)
  (if (%pair? converter)
      (%make-param ((%car converter) value) (%car converter))
      (%make-param value #f)))
(define (%parameterize ps vs thunk)
  (let loop ((ps ps) (vs vs) (d (%dyn)))
    (if (%pair? ps)
        (let* ((p (%car ps)) (convert (%param-converter p)))
          (loop (%cdr ps) (%cdr vs) (%cons (%cons p (if convert (convert (%car vs)) (%car vs))) d)))
        (let ((outer (%dyn)))
          (%set-dyn! d)
          (let ((r (thunk)))
            (%set-dyn! outer)
            r)))))
(define (make-promise v) (if (%promise? v) v (%make-promise #t v)))
(define (force p)
  (if (%promise? p)
      (let loop ()
        (if (%promise-done? p)
            (%promise-value p)
            (let ((next ((%promise-value p))))
              (if (%not (%promise-done? p)) (%promise-update! next p))
              (loop))))
      p))
(define (%case-lambda procs)
  (lambda args
    (let ((n (%length args)))
      (let loop ((ps procs))
        (cond ((%null? ps) (%error "case-lambda: no clause takes this many arguments:" n))
              ((%accepts? (%car ps) n) (%apply (%car ps) args))
              (else (loop (%cdr ps))))))))
)";
const size_t kControlPreludeSize = sizeof kControlPrelude - 1;

}  // namespace lumo
