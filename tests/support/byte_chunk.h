// A chunk over bytes the test owns, for loaders that read from a chunk.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kelmutil.h"

namespace kelmtest {

class ByteChunk : public kelmutil::chunk {
public:
    explicit ByteChunk(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool empty() const override { return bytes_.empty(); }
    std::uint32_t size() const override { return static_cast<std::uint32_t>(bytes_.size()); }
    unsigned char* begin() override { return bytes_.data(); }
    unsigned char* end() override { return bytes_.data() + bytes_.size(); }
    const unsigned char* begin() const override { return bytes_.data(); }
    const unsigned char* end() const override { return bytes_.data() + bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace kelmtest
