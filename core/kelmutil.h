// A read-only view of one contiguous block of bytes, so that loaders read a
// format straight from memory without knowing where the bytes come from.
#pragma once

#include <cstdint>

namespace kelmutil {

class chunk {
public:
    virtual bool empty() const = 0;
    virtual std::uint32_t size() const = 0;
    virtual unsigned char* begin() = 0;
    virtual unsigned char* end() = 0;
    virtual const unsigned char* begin() const = 0;
    virtual const unsigned char* end() const = 0;

protected:
    // Never deleted through a chunk pointer.
    ~chunk() = default;
};

}  // namespace kelmutil
