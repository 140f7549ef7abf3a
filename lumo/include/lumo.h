/*
** Lumo: a small Scheme behind a C interface.
**
** Contexts and values are opaque 32-bit handles issued by the library. A
** handle is never a pointer: it stays the same across garbage collections and
** is checked on every use, so a stale handle, a handle of another context or a
** made-up number is reported as an error instead of being followed. (A stale
** handle is recognised until its slot in the table has been reused 256 times;
** after that it names whatever value of the same context holds the slot.)
**
** Errors. Every error (reader, unbound variable, wrong type, wrong argument
** count, a file that cannot be read, a bad argument to one of these functions)
** calls the error handler once with one line "file:line: what went wrong"
** ("<string>:line" for text given to LUReadFromString or LUEval, "<api>:0" for
** a bad argument given outside any running script). An error of a call the
** host makes from inside a callback, or of the callback's result, is blamed
** on the script's call of the callback and names it as LUDefine first bound
** it: "event.lsc:12: client-walk: LUGetInteger: not an integer: fast". The
** failing call then returns the false value (or 0, or -1 where said), and
** the context stays usable.
**
** Handles and memory. A handle keeps its value alive until LURelease or until
** the context is destroyed. Integers in [-2^30, 2^30), characters, booleans,
** the empty list and symbols have handles that need no releasing (they hold no
** memory and LURelease ignores them). Asking twice for the same object gives
** the same handle, and each time counts: it is freed after as many releases.
** Handles made while a callback primitive
** runs (its argument list and whatever the callback asks for) are released
** when the callback returns, except the one it returns. A host that keeps a
** value that a script hands back (such as an event's continuation) should
** LURelease the value it replaces; otherwise each kept value stays alive.
**
** Threads: a context is used by one thread at a time; the library keeps no
** lock, so all contexts of a process belong to one thread.
**
** The language, for script authors: a small Scheme with proper tail calls
** and re-entrant first-class continuations (call/cc) that stay valid across
** calls of this interface. Numbers are R7RS's real numbers: exact integers
** of any size (up to 2^26 bits; a larger result is an error), exact
** rationals, and IEEE doubles, which print as the shortest text that reads
** back; complex numbers are left out, and a function whose result would be
** one (sqrt -4, log -1, asin 2) is an error. Characters are Unicode code
** points and strings hold them (string-ref and string-set! take constant
** time); the char- and string- case procedures and predicates know Latin,
** Greek, Cyrillic, Armenian, the full-width forms, kana and CJK ideographs,
** string-upcase and string-foldcase map the sharp s to SS and ss, and
** string-downcase writes a final sigma. Symbols are of any text, and write
** puts bars around a name that would not read back as the symbol (|a b|,
** |1|). write and display label circular data with #n= and #n# (write-shared
** labels all shared data, write-simple none); equal? ends on circular data.
** The reader takes #u8(...), datum labels, #\x3bb and the named characters,
** "\x3bb;" escapes and line continuations in strings, |symbols|, #| |#, #;
** and #!fold-case. Ports are textual or binary, over strings, bytevectors
** and files (opened, created and removed relative to the working
** directory); the standard output port writes to the host's function given
** to LUSetOutput, else to the process's standard output. Text in files and
** to the host is in the context's encoding; file names are UTF-8 on Linux
** and in the system's code page on Windows. Macros are syntax-rules (with
** literals, nested and trailing ellipses, custom ellipses, (... ...), _ and
** vector patterns) through define-syntax, let-syntax and letrec-syntax; they
** are hygienic by renaming: a binder a macro introduces captures none of the
** user's names, and the macro's free identifiers mean what they meant where
** it was defined; syntax-error reports a use that a rule refuses. A
** top-level macro serves the forms read after it. Every
** error of a primitive is an error object that guard and
** with-exception-handler catch (read-error? and file-error? tell those of
** reading and of files); what no handler catches ends the call with its own
** "file:line" line, the budget's error is never caught, and a handler that
** returns from raise passes the object on to the outer handlers. Multiple
** values are one object (a single value is itself). dynamic-wind's thunks
** run on every exit and entry, also when a continuation kept by the host is
** resumed in a later call. All names are global: importing a standard
** library binds nothing new; (import (a b)) loads "a/b.sld" beside the
** importing file (or below the working directory) once, and prefix and
** rename bind copies of the library's values; only and except check names
** but hide nothing. eval takes any environment and evaluates at the top
** level; include reads files beside the including one. exit runs the
** dynamic-wind after thunks and calls the host's exit handler
** (LUSetExitHandler). Symbols are never collected. Recursion deeper than a million calls, data live beyond
** the context's heap limit (LUSetHeapLimit) and source nested deeper than the library allows itself C stack for
** (256 KB, some 500 levels of parentheses) are errors. load reads a
** file relative to the working directory.
*/
#ifndef LUMO_H
#define LUMO_H

#include <stdint.h>

#if defined(_WIN32)
#  define LUCALL __cdecl
#  if defined(LUMO_BUILDING)
#    define LUAPI __declspec(dllexport)
#  elif defined(LUMO_STATIC)
#    define LUAPI
#  else
#    define LUAPI __declspec(dllimport)
#  endif
#else
#  define LUCALL
#  define LUAPI __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t LUContext; /* 0 is never a context */
typedef uint32_t LUValue;   /* 0 is never a value */

/* Called with one line of text, NUL-terminated; the result is ignored. */
typedef int (LUCALL *LUErrorHandler)(const char *message);

/*
** The function behind a primitive made by LUMakeCallBackPrimitive: user is
** the pointer given at registration, args the list of the arguments the script
** passed. The returned handle is the primitive's result; returning 0 or an
** invalid handle is an error in the script at the call.
*/
typedef LUValue (LUCALL *LUCallBack)(void *user, LUContext context, LUValue args);

/*
** A new context with the standard procedures defined; 0 when out of memory.
** Its encoding is code page 932, as LUCreateContextWithEncoding(LU_ENCODING_CP932).
*/
LUAPI LUContext LUCALL LUCreateContext(void);

/*
** The encoding of a context: of the source it reads (files, LUReadFromString,
** LUEvalString), of the texts it hands the host (error lines, output) and of
** its textual file ports. Strings hold Unicode characters whatever it is; a
** character the encoding cannot write is written as '?', and source with a
** byte that is not text of the encoding is an error.
*/
#define LU_ENCODING_CP932 0
#define LU_ENCODING_UTF8 1

/* As LUCreateContext, with the encoding given; 0 for an unknown encoding. */
LUAPI LUContext LUCALL LUCreateContextWithEncoding(int encoding);

/*
** Called with the bytes a script writes to its standard output port (display,
** write, newline ... on current-output-port), encoded, once per write; not
** NUL-terminated, not necessarily whole lines.
*/
typedef void (LUCALL *LUOutputFunction)(void *user, const char *bytes, uint32_t length);

/*
** Sends the context's standard output to function with user; NULL restores
** the default, the process's standard output. The standard error port always
** writes to the process's standard error.
*/
LUAPI void LUCALL LUSetOutput(LUContext context, LUOutputFunction function, void *user);

/*
** Frees the context and every handle of it. A context that is running (this
** call made from one of its callbacks) or an unknown handle is reported and
** left alone.
*/
LUAPI void LUCALL LUDestroyContext(LUContext context);

/*
** The call chain of the error the context reported last, into buffer of size
** bytes as LUGetString does, and its whole length: one line per call,
** innermost first, "file:line: in name" ("in a procedure without a name",
** "at the top level"), the first where the error happened, at most ten, then
** "... and N more" for the rest; lines are separated by '\n'. It names the
** script's calls that wait for a value: a call in tail position has left
** nothing to name, and the library's own procedures are left out. The calls
** of the script that called the host's callback this call runs in follow.
** It is set before the error handler is called, so the handler may ask for
** it; every error reported replaces it, with an empty text when the error has
** no chain (one that no script ran into, a bad argument to a function here,
** one of the top level's own code with no call waiting);
** an error that a handler of the script catches changes nothing.
*/
LUAPI uint32_t LUCALL LUGetErrorTrace(LUContext context, char *buffer, uint32_t size);

/*
** Sets the handler of every context; NULL restores the default, which writes
** the line and a newline to standard error.
*/
LUAPI void LUCALL LUSetErrorHandler(LUErrorHandler handler);

/*
** The budget of each outermost call of this interface made on the context
** (a call made from inside one of its callbacks shares its caller's): at most
** steps evaluation steps and milliseconds of wall-clock time; 0 means no
** limit of that kind, and both are 0 for a new context. A call past its
** budget ends with the error "file:line: the script ran too long", which no
** handler of the script can catch; the context stays usable and the next
** call starts with the whole budget again.
*/
LUAPI void LUCALL LUSetBudget(LUContext context, uint64_t steps, uint32_t milliseconds);

/*
** The most data the context's scripts may keep alive, in bytes, counting the
** interned symbols; 0 restores the default, 512 MB. A collection that finds
** more live ends the call with the error "file:line: out of memory: more
** than N MB live", and once the call has ended the memory it held goes back
** to the system; the context stays usable.
*/
LUAPI void LUCALL LUSetHeapLimit(LUContext context, uint64_t bytes);

/*
** Asks the call now running on the context to stop with the error
** "file:line: interrupted" at its next evaluation step, as a budget does. It
** only stores a request, so it may be called from a signal handler or from
** another thread; a request made while no call runs is dropped when the next
** call starts.
*/
LUAPI void LUCALL LUInterrupt(LUContext context);

/*
** Called when a script calls exit or emergency-exit, with the status: 0 for
** no argument or true, 1 for false, else the integer given. exit has run the
** after thunks of the script's dynamic-wind extents first; emergency-exit
** has not. A handler that ends the program does not return. With no handler
** (the default), or when it returns, the program goes on and the script's
** call ends with the error "file:line: exit: this program does not let a
** script end it (status N)".
*/
typedef void (LUCALL *LUExitHandler)(LUContext context, int status);
LUAPI void LUCALL LUSetExitHandler(LUContext context, LUExitHandler handler);

/* What (command-line) gives the context's scripts: argc texts, the program first. */
LUAPI void LUCALL LUSetCommandLine(LUContext context, int argc, const char *const *argv);

/*
** Reads and evaluates every expression of the file in turn; stops at the first
** error. Returns the value of the last expression, or false on an error.
*/
LUAPI LUValue LUCALL LULoad(LUContext context, const char *fileName);

/*
** A procedure that calls function with user, the context and the list of its
** arguments, and returns what function returns. function NULL is an error.
*/
LUAPI LUValue LUCALL LUMakeCallBackPrimitive(LUContext context, LUCallBack function, void *user);

/*
** The first datum of text, not evaluated (a symbol for "client-walk", a list
** for "(run-event event)"). Empty text, bad syntax or text NULL is an error.
*/
LUAPI LUValue LUCALL LUReadFromString(LUContext context, const char *text);

/*
** Reads every datum of text and evaluates it at top level in turn, as LULoad
** does with a file, and returns the last value (unspecified for blank text);
** stops at the first error and returns false. Errors are reported at
** "name:line", lines counted from firstLine (1 or more); name NULL stands for
** "<string>". For hosts that take scripts from elsewhere than a file: a REPL,
** a console.
*/
LUAPI LUValue LUCALL LUEvalString(LUContext context, const char *text, const char *name, int firstLine);

/* Binds the symbol globally to value. A symbol that is not a symbol is an error. */
LUAPI void LUCALL LUDefine(LUContext context, LUValue symbol, LUValue value);

/*
** Evaluates the expression at top level (a symbol gives its global binding)
** and returns its value; false on an error.
*/
LUAPI LUValue LUCALL LUEval(LUContext context, LUValue expression);

/*
** Applies procedure to the two arguments and returns its value; false on an
** error. The procedure may resume a continuation captured during an earlier
** call (as continue-event does); the call then returns what reaches the end of
** that continuation. A continuation itself takes one value, so applying one
** directly here is an error.
*/
LUAPI LUValue LUCALL LUApply2(LUContext context, LUValue procedure, LUValue first, LUValue second);

/*
** As LUApply2, with the count values of arguments (NULL for none) in
** order: (procedure argument ...).
*/
LUAPI LUValue LUCALL LUApply(LUContext context, LUValue procedure, uint32_t count, const LUValue *arguments);

/* The false value for 0, the true value otherwise. */
LUAPI LUValue LUCALL LUMakeBoolean(LUContext context, int truth);

/* Nonzero when the two are the same value (eq?); 0 on a bad handle. */
LUAPI unsigned char LUCALL LUEq(LUContext context, LUValue a, LUValue b);

/* Nonzero when value is a pair; 0 for anything else, a bad handle reported. */
LUAPI unsigned char LUCALL LUIsPair(LUContext context, LUValue value);

/* The car or cdr of a pair; anything else is an error and gives false. */
LUAPI LUValue LUCALL LUGetCar(LUContext context, LUValue pair);
LUAPI LUValue LUCALL LUGetCdr(LUContext context, LUValue pair);

/*
** The integer as an int; a non-integer, or an integer outside the range of
** int, is an error and gives 0.
*/
LUAPI int LUCALL LUGetInteger(LUContext context, LUValue value);

/*
** Values without text. Each function checks its handles and the type of the
** value it reads: a wrong one is an error, and the call gives false, 0 or -1
** as said. Handles made here follow the rules above (released with the
** callback they were made in, or by LURelease). Texts are in the context's
** encoding, as source is.
*/

/* An exact integer: a fixnum, or a bignum beyond 62 bits. */
LUAPI LUValue LUCALL LUMakeInteger(LUContext context, int64_t integer);

/* An inexact real (a double; infinities and NaN included). */
LUAPI LUValue LUCALL LUMakeReal(LUContext context, double real);

/* The character of a Unicode scalar value; a surrogate or a code above 0x10FFFF is an error. */
LUAPI LUValue LUCALL LUMakeCharacter(LUContext context, uint32_t codePoint);

/*
** A new mutable string of the NUL-terminated text; text NULL, or a byte
** that is not text of the context's encoding, is an error.
*/
LUAPI LUValue LUCALL LUMakeString(LUContext context, const char *text);

/* The symbol of that name, as string->symbol makes it (no reader: any text, case kept). */
LUAPI LUValue LUCALL LUMakeSymbol(LUContext context, const char *name);

/* A new pair (cons). */
LUAPI LUValue LUCALL LUMakePair(LUContext context, LUValue car, LUValue cdr);

/*
** A new proper list or vector of the count values in order; count 0 gives
** () or #(), and values may then be NULL.
*/
LUAPI LUValue LUCALL LUMakeList(LUContext context, uint32_t count, const LUValue *values);
LUAPI LUValue LUCALL LUMakeVector(LUContext context, uint32_t count, const LUValue *values);

/*
** Nonzero when the value is of the type; 0 for any other, a bad handle
** reported. LUIsInteger: an exact integer of any size (not 2.0);
** LUIsReal: any number (all of Lumo's numbers are real); LUIsList: a proper
** list, () included, not a dotted or circular one.
*/
LUAPI unsigned char LUCALL LUIsInteger(LUContext context, LUValue value);
LUAPI unsigned char LUCALL LUIsReal(LUContext context, LUValue value);
LUAPI unsigned char LUCALL LUIsBoolean(LUContext context, LUValue value);
LUAPI unsigned char LUCALL LUIsCharacter(LUContext context, LUValue value);
LUAPI unsigned char LUCALL LUIsString(LUContext context, LUValue value);
LUAPI unsigned char LUCALL LUIsSymbol(LUContext context, LUValue value);
LUAPI unsigned char LUCALL LUIsList(LUContext context, LUValue value);
LUAPI unsigned char LUCALL LUIsVector(LUContext context, LUValue value);
LUAPI unsigned char LUCALL LUIsProcedure(LUContext context, LUValue value);

/*
** The exact integer as an int64_t; a non-integer, or an integer outside
** that range, is an error and gives 0.
*/
LUAPI int64_t LUCALL LUGetInteger64(LUContext context, LUValue value);

/*
** Any number as the nearest double (an exact integer beyond the doubles'
** range gives an infinity, as exact->inexact does); a non-number is an error
** and gives 0.0.
*/
LUAPI double LUCALL LUGetReal(LUContext context, LUValue value);

/* 1 for true, 0 for false; any other value is an error and gives 0. */
LUAPI int LUCALL LUGetBoolean(LUContext context, LUValue value);

/* The character's code point; a non-character is an error and gives 0. */
LUAPI uint32_t LUCALL LUGetCharacter(LUContext context, LUValue value);

/*
** The text of a string or the name of a symbol, encoded, into buffer of
** size bytes, as snprintf does: at most size - 1 bytes of whole characters
** and a NUL. Returns the length of the whole text in bytes (without the
** NUL), so a call with size 0 (buffer may then be NULL) measures it; a
** text longer than the buffer is cut. A character the encoding cannot write
** is '?'; a string holding U+0000 gives a NUL byte inside the length. The
** wrong type is an error, gives 0 and leaves an empty text in the buffer.
*/
LUAPI uint32_t LUCALL LUGetString(LUContext context, LUValue string, char *buffer, uint32_t size);
LUAPI uint32_t LUCALL LUGetSymbol(LUContext context, LUValue symbol, char *buffer, uint32_t size);

/*
** The number of elements of a proper list, or of a vector; anything else
** (for a list: a dotted or circular one) is an error and gives -1.
*/
LUAPI int32_t LUCALL LUListLength(LUContext context, LUValue list);
LUAPI int32_t LUCALL LUVectorLength(LUContext context, LUValue vector);

/*
** Element index (from 0) of a list or a vector; a value of the wrong type,
** or an index past its end, is an error and gives false. LUListRef walks
** index pairs from the head, so it takes the time list-ref takes.
*/
LUAPI LUValue LUCALL LUListRef(LUContext context, LUValue list, uint32_t index);
LUAPI LUValue LUCALL LUVectorRef(LUContext context, LUValue vector, uint32_t index);

/*
** Gives up the handle: the value may be collected once nothing else keeps it.
** Handles that hold no memory are ignored; a stale or foreign one is reported.
*/
LUAPI void LUCALL LURelease(LUContext context, LUValue value);

#ifdef __cplusplus
}
#endif

#endif
