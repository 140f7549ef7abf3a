// Internal to the blits: the row loops of one processor level. Each level's
// file defines, before including this,
//   KELM_ROW_LEVEL   the namespace its loops live in (so that no two levels
//                    share a symbol the linker could merge)
//   KELM_ROW_TARGET  the attribute that builds them for the level, or nothing
//   KELM_ROW_GROUPS  1 where the level regroups four pixels per register
//   KELM_ROW_TABLE   the name of the function that returns its table. The loops are built with the
// target attribute rather than with the file's own flags, so that the inline
// helpers every level shares are compiled for the baseline alone.
// (No include guard: each level's file includes it once.)
#include <type_traits>

#include "blit_rows.h"

namespace kelmwdsp {
namespace blit_rows {
namespace KELM_ROW_LEVEL {

// A kernel of a few words is copied, so that the stores into the row (bytes,
// which may alias anything) cannot make the loop read it again; the colour
// table stays where it is.
template <class Kernel>
using KernelCopy = std::conditional_t<(sizeof(Kernel) <= 64), const Kernel, const Kernel&>;

// The one-to-one row. Nothing in the loops is tested per pixel.
template <class SourcePixel, int DestBytes, class Kernel>
KELM_ROW_TARGET void ConvertRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict dest,
                                std::ptrdiff_t count, const Kernel& kernelArg) {
    using S = Source<SourcePixel>;
    KernelCopy<Kernel> kernel = kernelArg;
    constexpr std::ptrdiff_t sourceBytes = sizeof(SourcePixel);
    // A conversion that keeps every byte of the pixel (8 to 8, 24 to 24)
    // makes the row its own bytes: copied in wide moves rather than regrouped.
    if constexpr (Kernel::keepsValue && DestBytes == sourceBytes) {
        std::memcpy(dest, source, static_cast<std::size_t>(count) * DestBytes);
        return;
    }
    std::ptrdiff_t i = 0;
#if KELM_ROW_GROUPS
    if constexpr (std::is_same_v<Kernel, TableKernel>) {
        // Four indices in one load, looked up one by one.
#pragma GCC unroll 4
        for (; i + storeReach<DestBytes> <= count; i += groupPixels) {
            std::uint32_t four;
            std::memcpy(&four, source + i, 4);
            StoreGroup<DestBytes, 4>(dest + DestBytes * i, MakeLanes(kernel(four & 0xFF), kernel(four >> 8 & 0xFF),
                                                                     kernel(four >> 16 & 0xFF), kernel(four >> 24)));
        }
    } else if constexpr (std::is_same_v<SourcePixel, BgrPixel>) {
        constexpr std::ptrdiff_t reach = std::max(S::groupReach, storeReach<DestBytes>);
        constexpr int defined = Kernel::keepsValue ? S::definedBytes : 4;
#pragma GCC unroll 4
        for (; i + reach <= count; i += groupPixels)
            StoreGroup<DestBytes, defined>(dest + DestBytes * i, kernel(S::Group(source + sourceBytes * i)));
    }
#endif
    for (; i < count; ++i) Store<DestBytes>(dest + DestBytes * i, kernel(S::Value(source + sourceBytes * i)));
}

template <class SourcePixel, int DestBytes, class Kernel>
KELM_ROW_TARGET void ScaleRow(const std::uint8_t* __restrict source, std::uint8_t* __restrict dest,
                              const std::uint32_t* __restrict offsets, std::ptrdiff_t count,
                              const Kernel& kernelArg) {
    using S = Source<SourcePixel>;
    KernelCopy<Kernel> kernel = kernelArg;
    std::ptrdiff_t i = 0;
#if KELM_ROW_GROUPS
#pragma GCC unroll 2
    for (; i + storeReach<DestBytes> <= count; i += groupPixels) {
        const std::uint32_t a = S::Value(source + offsets[i]), b = S::Value(source + offsets[i + 1]),
                            c = S::Value(source + offsets[i + 2]), d = S::Value(source + offsets[i + 3]);
        // A table is looked up value by value; the masks work on the group.
        if constexpr (std::is_same_v<Kernel, TableKernel>)
            StoreGroup<DestBytes, 4>(dest + DestBytes * i, MakeLanes(kernel(a), kernel(b), kernel(c), kernel(d)));
        else
            StoreGroup<DestBytes, 4>(dest + DestBytes * i, kernel(MakeLanes(a, b, c, d)));
    }
#endif
    for (; i < count; ++i) Store<DestBytes>(dest + DestBytes * i, kernel(S::Value(source + offsets[i])));
}

template <class SourcePixel, int DestBytes, class Kernel>
constexpr Rows<SourcePixel, DestBytes, Kernel> Entry() {
    return {&ConvertRow<SourcePixel, DestBytes, Kernel>, &ScaleRow<SourcePixel, DestBytes, Kernel>};
}

inline RowTable MakeRowTable() {
    return RowTable{Entry<IndexPixel, 1, CopyKernel>(), Entry<IndexPixel, 2, TableKernel>(),
                    Entry<IndexPixel, 3, TableKernel>(), Entry<IndexPixel, 4, TableKernel>(),
                    Entry<BgrPixel, 2, MaskKernel>(),   Entry<BgrPixel, 3, CopyKernel>(),
                    Entry<BgrPixel, 4, CopyKernel>()};
}

}  // namespace KELM_ROW_LEVEL

const RowTable& KELM_ROW_TABLE() {
    static const RowTable table = KELM_ROW_LEVEL::MakeRowTable();
    return table;
}

}  // namespace blit_rows
}  // namespace kelmwdsp
