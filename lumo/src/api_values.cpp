// The C interface's values without text: numbers, booleans, characters,
// strings, symbols, lists and vectors made from the host's own data and read
// back into it.
#include <cstring>

#include "api.h"
#include "numbers.h"

using namespace lumo;

namespace {

// A bad handle is reported as an error of function and gives 0, the same answer as a value of
// another type, so a host cannot tell the two apart by the result alone.
template <class Test>
unsigned char typeTest(LUContext context, const char *function, LUValue value, Test test) {
  return guarded<unsigned char>(context, function, 0,
                                [&](Ctx &c) { return static_cast<unsigned char>(test(importValue(c, function, value))); });
}

// The length of a proper list; -1 for a dotted one, -2 for a circular one.
int64_t listLength(Value l) {
  // The walk moves l one pair a step and slow one pair every second step. In a circle the gap
  // between them grows until it is a multiple of the circle's length, and they meet. A single pair
  // whose cdr is itself is found at n = 2: l is back at the pair, slow has stepped onto it too,
  // and the result is -2.
  int64_t n = 0;
  Value slow = l;
  while (is(l, T_PAIR)) {
    l = static_cast<Pair *>(obj(l))->cdr;
    if (++n % 2 == 0) {
      slow = static_cast<Pair *>(obj(slow))->cdr;
      if (slow == l && is(l, T_PAIR)) return -2;
    }
  }
  // A value that is no list at all never enters the loop and gives -1 like a dotted list; the
  // empty list gives 0.
  return l == kNil ? n : -1;
}

// Bytes the character starting with lead takes in the encoding.
size_t characterBytes(Encoding e, unsigned char lead) {
  // In CP932 the bytes 0xa1 to 0xdf, between the two lead ranges, are one-byte katakana. Any other
  // encoding is measured as UTF-8, where a lead of 0xe3 means three bytes.
  if (e == Encoding::CP932) return (lead >= 0x81 && lead <= 0x9f) || (lead >= 0xe0 && lead <= 0xfc) ? 2 : 1;
  return lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// snprintf's contract for an encoded text, cut between characters.
uint32_t copyOut(Ctx &c, const std::string &utf8, char *buffer, uint32_t size) {
  // The result is the whole encoded length in bytes, without the terminator, even when the copy is
  // cut. A host can ask with size 0, where buffer may be NULL and is not touched, and then call
  // again with room for one byte more.
  std::string bytes = encodeText(c.encoding, utf8);
  if (size == 0) return static_cast<uint32_t>(bytes.size());
  // One byte is kept for the terminator, which is why size 0 had to return first: size - 1 would
  // wrap. For two characters of three bytes each and size 6, room is 5: the first ends at 3, the
  // second would end at 6, so three bytes and the terminator are written and 6 is returned.
  size_t room = size - 1, end = 0;
  while (end < bytes.size()) {
    size_t next = end + characterBytes(c.encoding, static_cast<unsigned char>(bytes[end]));
    if (next > room || next > bytes.size()) break;
    end = next;
  }
  std::memcpy(buffer, bytes.data(), end);
  buffer[end] = '\0';
  return static_cast<uint32_t>(bytes.size());
}

// type must be T_STRING or T_SYMBOL, since anything but T_STRING is read as a Symbol below.
uint32_t getText(LUContext context, const char *function, LUValue value, char *buffer, uint32_t size, Type type) {
  // Whatever goes wrong, the buffer holds a text.
  if (buffer && size > 0) buffer[0] = '\0';
  return guarded<uint32_t>(context, function, 0, [&](Ctx &c) {
    if (!buffer && size > 0) apiFail(c, function, "buffer is NULL");
    Value v = importValue(c, function, value);
    if (!is(v, type)) apiFail(c, function, std::string(type == T_STRING ? "not a string: " : "not a symbol: ") + show(c, v));
    return copyOut(c, type == T_STRING ? stringUtf8(v) : rootName(static_cast<Symbol *>(obj(v)))->name, buffer, size);
  });
}

// Every handle checked before anything is made, so a bad one costs nothing.
void checkValues(Ctx &c, const char *function, uint32_t count, const LUValue *values) {
  // NULL is accepted with a count of 0, which makes an empty list or vector. The values looked up
  // are dropped: the calls serve only for the error a bad handle raises.
  if (count > 0 && !values) apiFail(c, function, "values is NULL");
  for (uint32_t i = 0; i < count; ++i) importValue(c, function, values[i]);
}

}  // namespace

extern "C" {

LUAPI LUValue LUCALL LUMakeInteger(LUContext context, int64_t integer) {
  return guarded<LUValue>(context, "LUMakeInteger", kFalseHandle,
                          [&](Ctx &c) { return exportValue(c, makeInteger(c, integer)); });
}

LUAPI LUValue LUCALL LUMakeReal(LUContext context, double real) {
  return guarded<LUValue>(context, "LUMakeReal", kFalseHandle, [&](Ctx &c) { return exportValue(c, makeFlonum(c, real)); });
}

LUAPI LUValue LUCALL LUMakeCharacter(LUContext context, uint32_t codePoint) {
  return guarded<LUValue>(context, "LUMakeCharacter", kFalseHandle, [&](Ctx &c) {
    // Surrogates, 0xd800 to 0xdfff, are halves of UTF-16 pairs and not characters. The upper bound
    // also keeps the cast to int below in range.
    if (codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
      apiFail(c, "LUMakeCharacter", "not a Unicode scalar value: " + std::to_string(codePoint));
    return exportValue(c, mkChar(static_cast<int>(codePoint)));
  });
}

LUAPI LUValue LUCALL LUMakeString(LUContext context, const char *text) {
  return guarded<LUValue>(context, "LUMakeString", kFalseHandle, [&](Ctx &c) {
    if (!text) apiFail(c, "LUMakeString", "text is NULL");
    // No length is passed, so the text ends at its first zero byte.
    std::string utf8 = hostText(c, "LUMakeString", text);
    return exportValue(c, makeString(c, utf8.data(), utf8.size()));
  });
}

LUAPI LUValue LUCALL LUMakeSymbol(LUContext context, const char *name) {
  return guarded<LUValue>(context, "LUMakeSymbol", kFalseHandle, [&](Ctx &c) {
    if (!name) apiFail(c, "LUMakeSymbol", "name is NULL");
    return exportValue(c, val(c.intern(hostText(c, "LUMakeSymbol", name))));
  });
}

LUAPI LUValue LUCALL LUMakePair(LUContext context, LUValue car, LUValue cdr) {
  return guarded<LUValue>(context, "LUMakePair", kFalseHandle, [&](Ctx &c) {
    Value a = importValue(c, "LUMakePair", car), d = importValue(c, "LUMakePair", cdr);
    return exportValue(c, cons(c, a, d));
  });
}

LUAPI LUValue LUCALL LUMakeList(LUContext context, uint32_t count, const LUValue *values) {
  return guarded<LUValue>(context, "LUMakeList", kFalseHandle, [&](Ctx &c) {
    checkValues(c, "LUMakeList", count, values);
    // The list grows from its last element to its first, so each cons puts a value in front: for
    // a, b, c it is (c), (b c), (a b c). The Root keeps the part already made alive and up to date
    // while the next cons may collect.
    Root list(c, kNil);
    // Each value is looked up after the allocation before it, which may
    // have moved it.
    for (uint32_t i = count; i-- > 0;) list.set(cons(c, importValue(c, "LUMakeList", values[i]), list));
    return exportValue(c, list);
  });
}

LUAPI LUValue LUCALL LUMakeVector(LUContext context, uint32_t count, const LUValue *values) {
  return guarded<LUValue>(context, "LUMakeVector", kFalseHandle, [&](Ctx &c) {
    checkValues(c, "LUMakeVector", count, values);
    if (count > kMaxWords) apiFail(c, "LUMakeVector", "too many values for a vector: " + std::to_string(count));
    // Every slot holds a valid value from the start. The vector is held without a Root, unlike the
    // list above, so an allocation added before the export could leave this variable pointing at
    // its old place.
    Value vector = makeVector(c, count, kFalse);
    for (uint32_t i = 0; i < count; ++i) {
      slots(obj(vector))[i] = importValue(c, "LUMakeVector", values[i]);
      // The collector is told of each store into the vector, after the slot has been written.
      writeBarrier(c, obj(vector), slots(obj(vector))[i], slots(obj(vector)) + i);
    }
    return exportValue(c, vector);
  });
}

LUAPI unsigned char LUCALL LUIsInteger(LUContext context, LUValue value) {
  return typeTest(context, "LUIsInteger", value, isExactInteger);
}

LUAPI unsigned char LUCALL LUIsReal(LUContext context, LUValue value) { return typeTest(context, "LUIsReal", value, isReal); }

LUAPI unsigned char LUCALL LUIsBoolean(LUContext context, LUValue value) {
  return typeTest(context, "LUIsBoolean", value, [](Value v) { return v == kTrue || v == kFalse; });
}

LUAPI unsigned char LUCALL LUIsCharacter(LUContext context, LUValue value) {
  return typeTest(context, "LUIsCharacter", value, isChar);
}

LUAPI unsigned char LUCALL LUIsString(LUContext context, LUValue value) {
  return typeTest(context, "LUIsString", value, [](Value v) { return is(v, T_STRING); });
}

LUAPI unsigned char LUCALL LUIsSymbol(LUContext context, LUValue value) {
  return typeTest(context, "LUIsSymbol", value, [](Value v) { return is(v, T_SYMBOL); });
}

LUAPI unsigned char LUCALL LUIsList(LUContext context, LUValue value) {
  // This walks the list, so its cost grows with the length. Dotted and circular lists both come
  // back negative and count as no list.
  return typeTest(context, "LUIsList", value, [](Value v) { return listLength(v) >= 0; });
}

LUAPI unsigned char LUCALL LUIsVector(LUContext context, LUValue value) {
  return typeTest(context, "LUIsVector", value, [](Value v) { return is(v, T_VECTOR); });
}

LUAPI unsigned char LUCALL LUIsProcedure(LUContext context, LUValue value) {
  return typeTest(context, "LUIsProcedure", value, isProcedure);
}

LUAPI int64_t LUCALL LUGetInteger64(LUContext context, LUValue value) {
  return guarded<int64_t>(context, "LUGetInteger64", 0, [&](Ctx &c) -> int64_t {
    Value v = importValue(c, "LUGetInteger64", value);
    if (isFix(v)) return fixVal(v);
    if (!is(v, T_BIGNUM)) apiFail(c, "LUGetInteger64", "not an integer: " + show(c, v));
    Big b = toBig(v);
    // The words are 32 bits, lowest first: {5, 1} is 5 + 2^32. More than two words cannot fit, and
    // UINT64_MAX stands for them because it exceeds both limits below.
    uint64_t magnitude = b.mag.size() > 2 ? UINT64_MAX : b.mag[0] | (b.mag.size() > 1 ? uint64_t(b.mag[1]) << 32 : 0);
    if (magnitude > (b.neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1))
      apiFail(c, "LUGetInteger64", "integer out of the range of int64_t: " + show(c, v));
    // The negative side reaches one further, to 2^63. Negating while still unsigned turns that
    // magnitude into INT64_MIN, where negating a signed value would overflow.
    return b.neg ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  });
}

LUAPI double LUCALL LUGetReal(LUContext context, LUValue value) {
  return guarded<double>(context, "LUGetReal", 0.0, [&](Ctx &c) {
    Value v = importValue(c, "LUGetReal", value);
    // The result may be rounded, as a double holds every integer exactly only up to 2^53.
    if (isFix(v)) return static_cast<double>(fixVal(v));
    if (isFlonum(v)) return floVal(v);
    if (is(v, T_BIGNUM)) return bigToDouble(toBig(v));
    if (!is(v, T_RATNUM)) apiFail(c, "LUGetReal", "not a number: " + show(c, v));
    auto *r = static_cast<Ratnum *>(obj(v));
    // Both parts go in whole. Converted to doubles first, a numerator and denominator near 10^400
    // would each be infinite, though their quotient is an ordinary number.
    return ratioToDouble(c, toBig(r->num), toBig(r->den));
  });
}

LUAPI int LUCALL LUGetBoolean(LUContext context, LUValue value) {
  return guarded<int>(context, "LUGetBoolean", 0, [&](Ctx &c) {
    Value v = importValue(c, "LUGetBoolean", value);
    // Only the two booleans are accepted; other values are not judged as true or false. The 0 of
    // an error looks like false.
    if (v != kTrue && v != kFalse) apiFail(c, "LUGetBoolean", "not a boolean: " + show(c, v));
    return v == kTrue ? 1 : 0;
  });
}

LUAPI uint32_t LUCALL LUGetCharacter(LUContext context, LUValue value) {
  return guarded<uint32_t>(context, "LUGetCharacter", 0, [&](Ctx &c) {
    Value v = importValue(c, "LUGetCharacter", value);
    if (!isChar(v)) apiFail(c, "LUGetCharacter", "not a character: " + show(c, v));
    return static_cast<uint32_t>(charVal(v));
  });
}

LUAPI uint32_t LUCALL LUGetString(LUContext context, LUValue string, char *buffer, uint32_t size) {
  return getText(context, "LUGetString", string, buffer, size, T_STRING);
}

LUAPI uint32_t LUCALL LUGetSymbol(LUContext context, LUValue symbol, char *buffer, uint32_t size) {
  return getText(context, "LUGetSymbol", symbol, buffer, size, T_SYMBOL);
}

LUAPI uint32_t LUCALL LUGetErrorTrace(LUContext context, char *buffer, uint32_t size) {
  // Done ahead of guarded, so that even a bad context handle, for which the body never runs,
  // leaves an empty text.
  if (buffer && size > 0) buffer[0] = '\0';
  return guarded<uint32_t>(context, "LUGetErrorTrace", 0, [&](Ctx &c) {
    if (!buffer && size > 0) apiFail(c, "LUGetErrorTrace", "buffer is NULL");
    return copyOut(c, c.errorTrace, buffer, size);
  });
}

LUAPI int32_t LUCALL LUListLength(LUContext context, LUValue list) {
  return guarded<int32_t>(context, "LUListLength", -1, [&](Ctx &c) {
    Value v = importValue(c, "LUListLength", list);
    int64_t n = listLength(v);
    // This test must precede the next one, which would also catch -2. The fallback of -1 keeps an
    // error distinct from the length 0 of an empty list.
    if (n == -2) apiFail(c, "LUListLength", "circular list");
    if (n < 0) apiFail(c, "LUListLength", "not a proper list: " + show(c, v));
    return static_cast<int32_t>(n);
  });
}

LUAPI int32_t LUCALL LUVectorLength(LUContext context, LUValue vector) {
  return guarded<int32_t>(context, "LUVectorLength", -1, [&](Ctx &c) {
    Value v = importValue(c, "LUVectorLength", vector);
    if (!is(v, T_VECTOR)) apiFail(c, "LUVectorLength", "not a vector: " + show(c, v));
    // A vector's aux is its number of slots, the same bound LUVectorRef checks against.
    return static_cast<int32_t>(obj(v)->aux);
  });
}

LUAPI LUValue LUCALL LUListRef(LUContext context, LUValue list, uint32_t index) {
  return guarded<LUValue>(context, "LUListRef", kFalseHandle, [&](Ctx &c) {
    Value v = importValue(c, "LUListRef", list);
    if (!is(v, T_PAIR) && v != kNil) apiFail(c, "LUListRef", "not a list: " + show(c, v));
    Value l = v;
    // Only the pairs up to index are walked, so the list need not be proper. In (a b . c) index 1
    // gives b, while index 2 stops at c, which is no pair, and fails. A circular list simply goes
    // round again.
    for (uint32_t i = 0; i < index && is(l, T_PAIR); ++i) l = static_cast<Pair *>(obj(l))->cdr;
    if (!is(l, T_PAIR)) apiFail(c, "LUListRef", "index out of range: " + std::to_string(index));
    return exportValue(c, static_cast<Pair *>(obj(l))->car);
  });
}

LUAPI LUValue LUCALL LUVectorRef(LUContext context, LUValue vector, uint32_t index) {
  return guarded<LUValue>(context, "LUVectorRef", kFalseHandle, [&](Ctx &c) {
    Value v = importValue(c, "LUVectorRef", vector);
    if (!is(v, T_VECTOR)) apiFail(c, "LUVectorRef", "not a vector: " + show(c, v));
    // The index is unsigned, so a negative number from the host arrives as a huge one and fails
    // here; an empty vector refuses every index.
    if (index >= obj(v)->aux) apiFail(c, "LUVectorRef", "index out of range: " + std::to_string(index));
    return exportValue(c, slots(obj(v))[index]);
  });
}

}  // extern "C"
