// A whole file mapped read-only into memory, as a chunk.
#pragma once

#include <windows.h>

#include <string>

#include "kelmutil.h"

namespace kelmwuty {

// Constructing one opens and maps the file; the bytes stay valid until it is
// destroyed. While it lives, others may read the file but not write it.
class file_mapping : public kelmutil::chunk {
public:
    // Throws kelm_exception when the file cannot be opened or mapped
    // (a file of length 0 cannot be mapped); nothing is left open then.
    explicit file_mapping(const std::string& name);
    ~file_mapping();

    file_mapping(const file_mapping&) = delete;
    file_mapping& operator=(const file_mapping&) = delete;

    bool empty() const override { return size_ == 0; }
    std::uint32_t size() const override { return size_; }
    unsigned char* begin() override { return view_; }
    unsigned char* end() override { return view_ + size_; }
    const unsigned char* begin() const override { return view_; }
    const unsigned char* end() const override { return view_ + size_; }

private:
    void Release();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    std::uint32_t size_ = 0;
    unsigned char* view_ = nullptr;
};

}  // namespace kelmwuty
