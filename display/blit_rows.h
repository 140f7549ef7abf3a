// Internal to the blits: what each converter, source pixel and screen pixel
// contributes to the pixel loops, and the loops themselves. The loops work
// one pixel at a time, or, where the processor can shuffle bytes, four pixels
// at a time in one 16-byte register, with the same kernels.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blit.h"

namespace kelmwdsp {
namespace blit_rows {

// The byte shuffles that regroup three-byte pixels are missing from the
// x86-64 baseline. Where the loader picks a clone at run time the loops are
// also built for the processors that have them; where no shuffle can be
// counted on, the loops go one pixel at a time.
// KELM_BLIT_ONE_PIXEL forces the one-pixel loops, which the 32-bit Windows
// build runs, so that the tests check them on a machine that has shuffles.
#if !defined(KELM_BLIT_ONE_PIXEL)
// (Clang cannot clone function templates.)
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute) && !defined(__clang__)
#if __has_attribute(target_clones)
#define KELM_PIXEL_LOOP __attribute__((target_clones("avx2", "ssse3", "default")))
#define KELM_PIXEL_GROUPS 1
#define KELM_PIXEL_CLONES 1
#endif
#endif
#if !defined(KELM_PIXEL_GROUPS) && (defined(__SSSE3__) || defined(__ARM_NEON))
#define KELM_PIXEL_GROUPS 1
#endif
#endif
#ifndef KELM_PIXEL_LOOP
#define KELM_PIXEL_LOOP
#endif

constexpr int groupPixels = 4;

#ifdef KELM_PIXEL_CLONES
// The baseline clone has no byte shuffle to build its groups from; on such a
// processor single pixels are the faster way.
inline bool GroupsPay() {
    static const bool pay = __builtin_cpu_supports("ssse3");
    return pay;
}
#else
constexpr bool GroupsPay() { return true; }
#endif

#ifdef KELM_PIXEL_GROUPS
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Lanes = std::uint32_t __attribute__((vector_size(16)));
#endif

// A source pixel's value is its bytes in a 32-bit word, little-endian: the
// index, or blue | green << 8 | red << 16.
template <class SourcePixel>
struct Source;

template <>
struct Source<IndexPixel> {
    static constexpr std::ptrdiff_t groupReach = 4;  // pixels a group load touches
    static constexpr int definedBytes = 4;  // a group lane is the index, zero-extended
    static std::uint32_t Value(const std::uint8_t* p) { return p[0]; }
#ifdef KELM_PIXEL_GROUPS
    static Lanes Group(const std::uint8_t* p) {
        Bytes b{};
        std::memcpy(&b, p, 4);
        return reinterpret_cast<Lanes>(__builtin_shufflevector(b, Bytes{}, 0, 16, 16, 16, 1, 16, 16, 16, 2, 16,
                                                               16, 16, 3, 16, 16, 16));
    }
#endif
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
#ifdef KELM_PIXEL_GROUPS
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

#ifdef KELM_PIXEL_GROUPS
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
#ifdef KELM_PIXEL_GROUPS
    Lanes operator()(Lanes index) const {
        return Lanes{values[index[0]], values[index[1]], values[index[2]], values[index[3]]};
    }
#endif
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

// The one-to-one row. Nothing in the loops is tested per pixel.
template <class SourcePixel, int DestBytes, class Kernel>
KELM_PIXEL_LOOP void ConvertRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict dest,
                                std::ptrdiff_t count, const Kernel kernel) {
    using S = Source<SourcePixel>;
    constexpr std::ptrdiff_t sourceBytes = sizeof(SourcePixel);
    // A conversion that keeps every byte of the pixel (8 to 8, 24 to 24)
    // makes the row its own bytes: copied in wide moves rather than regrouped.
    if constexpr (Kernel::keepsValue && DestBytes == sourceBytes) {
        std::memcpy(dest, source, static_cast<std::size_t>(count) * DestBytes);
        return;
    }
    std::ptrdiff_t i = 0;
#ifdef KELM_PIXEL_GROUPS
    constexpr std::ptrdiff_t reach = std::max(S::groupReach, storeReach<DestBytes>);
    constexpr int defined = Kernel::keepsValue ? S::definedBytes : 4;
    if (GroupsPay()) {
#pragma GCC unroll 4
        for (; i + reach <= count; i += groupPixels)
            StoreGroup<DestBytes, defined>(dest + DestBytes * i, kernel(S::Group(source + sourceBytes * i)));
    }
#endif
    for (; i < count; ++i) Store<DestBytes>(dest + DestBytes * i, kernel(S::Value(source + sourceBytes * i)));
}

// The scaled row: column i samples the source pixel at byte offset
// offsets[i] of the row, worked out once per blit from the 16.16 steps.
template <class SourcePixel, int DestBytes, class Kernel>
KELM_PIXEL_LOOP void ScaleRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict dest,
                              const std::uint32_t* __restrict offsets, std::ptrdiff_t count, const Kernel kernel) {
    using S = Source<SourcePixel>;
    std::ptrdiff_t i = 0;
#ifdef KELM_PIXEL_GROUPS
    if (GroupsPay()) {
#pragma GCC unroll 2
        for (; i + storeReach<DestBytes> <= count; i += groupPixels) {
            const Lanes values{S::Value(source + offsets[i]), S::Value(source + offsets[i + 1]),
                               S::Value(source + offsets[i + 2]), S::Value(source + offsets[i + 3])};
            StoreGroup<DestBytes, 4>(dest + DestBytes * i, kernel(values));
        }
    }
#endif
    for (; i < count; ++i) Store<DestBytes>(dest + DestBytes * i, kernel(S::Value(source + offsets[i])));
}

}  // namespace blit_rows
}  // namespace kelmwdsp
