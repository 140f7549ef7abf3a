#include "kelmwuty.h"

#include "kelm_exception.h"

namespace kelmwuty {

file_mapping::file_mapping(const std::string& name) {
    try {
        file_ = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) throw kelm_exception("ファイルが見つかりません: " + name);
        // Only the low 32 bits are asked for: the pictures are small.
        size_ = GetFileSize(file_, nullptr);
        mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping_) throw kelm_exception("ファイルのマッピングに失敗しました");
        view_ = static_cast<unsigned char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
        if (!view_) throw kelm_exception("ファイルのマッピングに失敗しました");
    } catch (...) {
        Release();
        throw;
    }
}

file_mapping::~file_mapping() { Release(); }

void file_mapping::Release() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    view_ = nullptr;
    mapping_ = nullptr;
    file_ = INVALID_HANDLE_VALUE;
}

}  // namespace kelmwuty
