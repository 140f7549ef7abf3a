// Internal to the blits: what each converter, source pixel and screen pixel
// contributes to the pixel loops, and the table of row loops the blits call.
// The loops work one pixel at a time, or, where the processor can shuffle
// bytes, four pixels at a time in one 16-byte register, with the same kernels.
//
// The loops are built once per processor level (blit_row_loops.h, included by
// one file per level) and the blits reach them through a table of row
// functions chosen once, at first use, from what cpuid reports. The table is
// our own because the 32-bit Windows target has no loader that could pick
// function clones at run time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blit.h"

namespace kelmwdsp {
namespace blit_rows {

// 16-byte vectors: SSE2 on x86 (the baseline of both targets), NEON on ARM,
// WebAssembly's SIMD on the web.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__)
#define KELM_PIXEL_VECTORS 1
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Lanes = std::uint32_t __attribute__((vector_size(16)));
#endif

constexpr int groupPixels = 4;

// The processor levels the loops are built for, slowest first. On x86 the
// byte shuffles that regroup three-byte pixels come with SSSE3; AVX2 builds
// the same loops with the VEX encodings. Elsewhere only onePixel is
// built, with groups where NEON or WebAssembly's SIMD is the baseline.
enum class Level { onePixel, ssse3, avx2 };
constexpr Level allLevels[] = {Level::onePixel, Level::ssse3, Level::avx2};
const char* LevelName(Level level);
bool Supported(Level level);
Level BestLevel();

// A source pixel's value is its bytes in a 32-bit word, little-endian: the
// index, or blue | green << 8 | red << 16.
template <class SourcePixel>
struct Source;

// A group of four values from four words. Built in registers: a vector
// built through memory (which the 32-bit target's few registers invite) costs
// a stalled load per group that is dearer than the four pixels one by one.
#ifdef KELM_PIXEL_VECTORS
inline Lanes MakeLanes(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
#if defined(__SSE2__)
    const __m128i low = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
    const __m128i high = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(c)), _mm_cvtsi32_si128(static_cast<int>(d)));
    return reinterpret_cast<Lanes>(_mm_unpacklo_epi64(low, high));
#else
    return Lanes{a, b, c, d};
#endif
}
#endif

template <>
struct Source<IndexPixel> {
    static constexpr std::ptrdiff_t groupReach = 4;  // pixels a group load touches
    static std::uint32_t Value(const std::uint8_t* p) { return p[0]; }
};

template <>
struct Source<BgrPixel> {
    // The group load reads 16 bytes for 12, so it may be used only while six
    // pixels remain in the row.
    static constexpr std::ptrdiff_t groupReach = 6;
    // The top byte of a group lane is left undefined: it costs a shuffle to
    // clear and most screens drop it.
    static constexpr int definedBytes = 3;
    // Two loads, not three: the blue-green pair as one 16-bit word.
    static std::uint32_t Value(const std::uint8_t* p) {
        std::uint16_t blueGreen;
        std::memcpy(&blueGreen, p, 2);
        return std::uint32_t{blueGreen} | std::uint32_t{p[2]} << 16;
    }
#ifdef KELM_PIXEL_VECTORS
    static Lanes Group(const std::uint8_t* p) {
        Bytes b;
        std::memcpy(&b, p, 16);
        return reinterpret_cast<Lanes>(__builtin_shufflevector(b, b, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    }
#endif
};

// A screen pixel is the low Bytes bytes of a value, little-endian.
template <int DestBytes>
void Store(std::uint8_t* p, std::uint32_t value) {
    for (int k = 0; k < DestBytes; ++k) p[k] = static_cast<std::uint8_t>(value >> (8 * k));
}

#ifdef KELM_PIXEL_VECTORS
// A group of 3-byte pixels is stored as a whole register, whose last four
// bytes the next group overwrites, so it may be used only while six pixels
// remain in the row.
template <int DestBytes>
constexpr std::ptrdiff_t storeReach = DestBytes == 3 ? 6 : groupPixels;

// Bytes of the screen pixel above the value's DefinedBytes are stored as 0.
template <int DestBytes, int DefinedBytes>
void StoreGroup(std::uint8_t* p, Lanes values) {
    if constexpr (DefinedBytes < DestBytes) values &= (std::uint32_t{1} << (8 * DefinedBytes)) - 1;
    const Bytes b = reinterpret_cast<Bytes>(values);
    Bytes packed;
    if constexpr (DestBytes == 1) {
        packed = __builtin_shufflevector(b, b, 0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    } else if constexpr (DestBytes == 2) {
        packed = __builtin_shufflevector(b, b, 0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    } else if constexpr (DestBytes == 3) {
        packed = __builtin_shufflevector(b, b, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    } else {
        packed = b;
    }
    std::memcpy(p, &packed, DestBytes == 3 ? sizeof(packed) : DestBytes * groupPixels);
}
#endif

// What a converter becomes inside the loops: a function from a source value
// to a screen value, on one value or on a group of four.
struct CopyKernel {
    static constexpr bool keepsValue = true;
    template <class T>
    T operator()(T value) const {
        return value;
    }
};

struct MaskKernel {
    static constexpr bool keepsValue = false;
    // Per channel: drop the low bits the mask has no room for, then shift the
    // rest into the mask.
    std::uint32_t blueDrop, blueLift, greenDrop, greenLift, redDrop, redLift;

    template <class T>
    T operator()(T v) const {
        return ((v & 0xFF) >> blueDrop) << blueLift | ((v >> 8 & 0xFF) >> greenDrop) << greenLift |
               ((v >> 16 & 0xFF) >> redDrop) << redLift;
    }
};

struct TableKernel {
    static constexpr bool keepsValue = false;
    std::array<std::uint32_t, 256> values;

    std::uint32_t operator()(std::uint32_t index) const { return values[index]; }
};

inline void ChannelPlacement(unsigned shift, unsigned bits, std::uint32_t& drop, std::uint32_t& lift) {
    drop = 8 - std::min(bits, 8u);
    // An empty mask (shift 32) keeps no bits; the clamp only keeps the shift
    // of that zero defined.
    lift = std::min(shift + (bits > 8 ? bits - 8 : 0), 31u);
}

inline CopyKernel Prepare(NoConversion) { return CopyKernel(); }

inline MaskKernel Prepare(const MaskShifts& shifts) {
    MaskKernel k;
    ChannelPlacement(shifts.blue, shifts.blueBits, k.blueDrop, k.blueLift);
    ChannelPlacement(shifts.green, shifts.greenBits, k.greenDrop, k.greenLift);
    ChannelPlacement(shifts.red, shifts.redBits, k.redDrop, k.redLift);
    return k;
}

// Every index is converted once per call rather than once per pixel; the
// entries a short table lacks stay black instead of being read past its end.
inline TableKernel Prepare(const ColourTable& table) {
    const MaskKernel masks = Prepare(table.shifts);
    TableKernel k;
    k.values.fill(0);
    const std::size_t count = std::min(table.entries.size(), k.values.size());
    for (std::size_t i = 0; i < count; ++i) {
        const kelmidsp::PaletteEntry& e = table.entries[i];
        k.values[i] = masks(std::uint32_t{e.blue} | std::uint32_t{e.green} << 8 | std::uint32_t{e.red} << 16);
    }
    return k;
}

// The row loops of one processor level for one member: the one-to-one row,
// and the scaled row, whose column i samples the source pixel at byte offset
// offsets[i] of the row.
template <class SourcePixel, int DestBytes, class Kernel>
struct Rows {
    void (*convert)(const std::uint8_t* source, std::uint8_t* dest, std::ptrdiff_t count, const Kernel& kernel);
    void (*scale)(const std::uint8_t* source, std::uint8_t* dest, const std::uint32_t* offsets, std::ptrdiff_t count,
                  const Kernel& kernel);
};

// One entry per member of the family.
using RowTable = std::tuple<Rows<IndexPixel, 1, CopyKernel>, Rows<IndexPixel, 2, TableKernel>,
                            Rows<IndexPixel, 3, TableKernel>, Rows<IndexPixel, 4, TableKernel>,
                            Rows<BgrPixel, 2, MaskKernel>, Rows<BgrPixel, 3, CopyKernel>, Rows<BgrPixel, 4, CopyKernel>>;

// Each level's table, from its own file; a level the target cannot build
// answers with the one-pixel loops.
const RowTable& OnePixelRows();
const RowTable& Ssse3Rows();
const RowTable& Avx2Rows();

// The table the blits use: the best level the processor has, chosen at the
// first blit. UseLevel switches to another level (the tests walk them all);
// it refuses, returning false, a level the processor lacks.
const RowTable& ActiveRows();
bool UseLevel(Level level);
Level ActiveLevel();

}  // namespace blit_rows
}  // namespace kelmwdsp
