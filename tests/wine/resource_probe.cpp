// Reads back what Explorer shows of a Windows program: its version
// information and its icon, through the system's own functions, and
// compares each icon image with the icon file it was made from. Built for
// Windows and run under Wine by wine_test.sh's resources step.
//
// Usage: resource_probe PROGRAM.exe ICON.ico
// Prints one line per fact, in a form the script compares with what it
// expects; the exit status is 0 unless the files cannot be read at all.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The layouts of an icon file's directory and of an icon group resource.
#pragma pack(push, 2)
struct FileIconEntry {
    // The width is a single byte, which cannot hold 256, so an image that wide is stored with
    // width 0.
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    // The offset counts from the start of the icon file. With it an entry takes 16 bytes.
    DWORD bytes, offset;
};
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    // In a program each image is a resource of its own, named by this number where the file has an
    // offset. Packing to 2 bytes ends the entry at 14 bytes; natural alignment would pad it to 16,
    // and every entry after the first would be read from the wrong place.
    WORD id;
};
#pragma pack(pop)
struct IconHeader {
    // The file's directory and the group resource both begin with these 6 bytes. Three WORDs need
    // no padding, so the packing above need not cover them.
    WORD reserved, type, count;
};

// A file that cannot be opened and an empty one both give an empty vector, which main takes as
// unreadable.
std::vector<unsigned char> ReadFile(const char* path) {
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path, "rb")) {
        unsigned char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// The pointers VerQueryValueA hands out lead into `info`, so they are good only while that buffer
// lives. A missing part is reported in a line of its own and ends at most this function; the icons
// are still printed.
void PrintVersion(const char* program) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(program, &handle);
    std::vector<char> info(size);
    // The size is tested first, so when the size query has already failed, the error printed is
    // that query's.
    if (size == 0 || !GetFileVersionInfoA(program, 0, size, info.data())) {
        std::printf("no version information (error %lu)\n", GetLastError());
        return;
    }
    void* value = nullptr;
    UINT length = 0;
    // The path "\\" asks for the fixed block at the root, and the length test makes sure the whole
    // structure is there before its fields are read.
    if (VerQueryValueA(info.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        // Each version is four 16-bit numbers in two DWORDs, high word first: 0x00010002 and
        // 0x00030004 print as 1.2.3.4.
        std::printf("version %u.%u.%u.%u, product %u.%u.%u.%u, %s\n", HIWORD(fixed->dwFileVersionMS),
                    LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS),
                    HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                    HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS),
                    fixed->dwSignature == VS_FFI_SIGNATURE && fixed->dwFileType == VFT_APP ? "an application"
                                                                                          : "not an application");
    } else {
        std::printf("no fixed version information\n");
    }
    // The strings are read in the language the resource names first, as
    // Explorer does.
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
        std::printf("no translation\n");
        return;
    }
    // The value is a list of pairs, language then code page. Only the first pair is used, and the
    // test for 4 bytes above guarantees it.
    const WORD* translation = static_cast<const WORD*>(value);
    std::printf("translation %04x %04x\n", translation[0], translation[1]);
    for (const char* name : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "OriginalFilename",
                             "ProductName", "ProductVersion"}) {
        char path[128];
        // The block of strings is named by eight hex digits, so both numbers are padded to four:
        // 0x0411 and 0x04b0 give "\StringFileInfo\041104b0\ProductName".
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], name);
        if (VerQueryValueA(info.data(), path, &value, &length) && length > 0) {
            std::printf("%s: %s\n", name, static_cast<const char*>(value));
        } else {
            std::printf("%s: (none)\n", name);
        }
    }
}

// The enumeration passes its last argument through untouched, here the address of the caller's
// int. Returning TRUE keeps it going; FALSE would stop it at the first name.
BOOL CALLBACK CountName(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// The image of the given size in the icon file, or none.
bool DrawnImage(const std::vector<unsigned char>& file, int size, const unsigned char** image, DWORD* bytes) {
    if (file.size() < sizeof(IconHeader)) return false;
    IconHeader header;
    // The structures are copied out because nothing aligns them within the byte buffer.
    std::memcpy(&header, file.data(), sizeof header);
    for (WORD i = 0; i < header.count; ++i) {
        // Entries follow the 6-byte header at 16-byte steps: 6, 22, 38. A directory cut short ends
        // the search.
        const std::size_t at = sizeof header + i * sizeof(FileIconEntry);
        if (at + sizeof(FileIconEntry) > file.size()) return false;
        FileIconEntry entry;
        std::memcpy(&entry, file.data() + at, sizeof entry);
        // The offset is checked before it is subtracted, since the unsigned difference would
        // otherwise wrap to a huge number and let the entry through. An entry that reaches past
        // the end is skipped, and the search goes on.
        if (entry.width != size || entry.offset > file.size() || entry.bytes > file.size() - entry.offset) continue;
        *image = file.data() + entry.offset;
        *bytes = entry.bytes;
        return true;
    }
    return false;
}

// Accepts a null icon, so the result of a failed load can be passed straight in. The icon itself
// stays the caller's to destroy.
std::string IconSize(HICON icon) {
    if (!icon) return "none";
    ICONINFO info;
    BITMAP bitmap;
    if (!GetIconInfo(icon, &info)) return "unreadable";
    // An icon in black and white has no colour bitmap, only the mask.
    const HBITMAP colour = info.hbmColor ? info.hbmColor : info.hbmMask;
    std::string size = "unreadable";
    if (GetObjectA(colour, sizeof bitmap, &bitmap)) {
        size = std::to_string(bitmap.bmWidth) + "x" + std::to_string(bitmap.bmHeight);
    }
    // GetIconInfo creates both bitmaps for its caller, so they are deleted here, whether or not
    // the size could be read.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return size;
}

void PrintIcons(const char* program, const std::vector<unsigned char>& drawn) {
    // Opened as data, the program is mapped for its resources and none of its code runs.
    HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        std::printf("cannot open the program's resources (error %lu)\n", GetLastError());
        return;
    }
    int groups = 0;
    EnumResourceNamesA(module, RT_GROUP_ICON, CountName, reinterpret_cast<LONG_PTR>(&groups));
    std::printf("icon groups: %d\n", groups);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), RT_GROUP_ICON);
    // The locked pointer leads into the loaded module and needs no release, but it is good only
    // until FreeLibrary.
    const void* group = found ? LockResource(LoadResource(module, found)) : nullptr;
    const DWORD groupBytes = found ? SizeofResource(module, found) : 0;
    if (!group || groupBytes < sizeof(IconHeader)) {
        std::printf("no icon group 1\n");
    } else {
        IconHeader header;
        std::memcpy(&header, group, sizeof header);
        // The loop is bounded by the resource's size as well as by its count: three entries need 6
        // + 3 * 14 = 48 bytes.
        for (WORD i = 0; i < header.count && sizeof header + (i + 1) * sizeof(GroupIconEntry) <= groupBytes; ++i) {
            GroupIconEntry entry;
            std::memcpy(&entry, static_cast<const char*>(group) + sizeof header + i * sizeof entry, sizeof entry);
            const int size = entry.width ? entry.width : 256;
            HRSRC icon = FindResourceA(module, MAKEINTRESOURCEA(entry.id), MAKEINTRESOURCEA(3));  // RT_ICON
            const void* bits = icon ? LockResource(LoadResource(module, icon)) : nullptr;
            const DWORD bytes = icon ? SizeofResource(module, icon) : 0;
            const unsigned char* image = nullptr;
            DWORD imageBytes = 0;
            const char* verdict = "its image is missing";
            if (bits) {
                // The lengths are compared before the bytes, so memcmp reads past the end of
                // neither image.
                if (!DrawnImage(drawn, size, &image, &imageBytes)) {
                    verdict = "not in the icon file";
                } else if (imageBytes != bytes || std::memcmp(image, bits, bytes) != 0) {
                    verdict = "unlike the icon file's";
                } else {
                    verdict = "as in the icon file";
                }
            }
            std::printf("icon %dx%d, %d bits: %s\n", size, size, entry.bitCount, verdict);
        }
    }
    // What a program that shows the icon gets from the system.
    for (int size : {16, 32, 48}) {
        // Loaded without LR_SHARED, the icon belongs to this code and has to be destroyed.
        HICON icon = static_cast<HICON>(LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, 0));
        std::printf("loaded at %d: %s\n", size, IconSize(icon).c_str());
        if (icon) DestroyIcon(icon);
    }
    FreeLibrary(module);

    // What Explorer does: the program file's icons, large and small.
    const UINT count = ExtractIconExA(program, -1, nullptr, nullptr, 0);
    // Null to begin with, so that an icon the shell does not deliver prints as "none" and is not
    // destroyed.
    HICON large = nullptr, small = nullptr;
    ExtractIconExA(program, 0, &large, &small, 1);
    std::printf("shell: %u icons in the file, large %s, small %s\n", count, IconSize(large).c_str(), IconSize(small).c_str());
    if (large) DestroyIcon(large);
    if (small) DestroyIcon(small);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: resource_probe PROGRAM.exe ICON.ico\n");
        return 2;
    }
    // The icon file is read before anything is printed: without it there is nothing to compare,
    // and standard output stays empty.
    const std::vector<unsigned char> drawn = ReadFile(argv[2]);
    if (drawn.empty()) {
        std::fprintf(stderr, "resource_probe: cannot read %s\n", argv[2]);
        return 2;
    }
    PrintVersion(argv[1]);
    PrintIcons(argv[1], drawn);
    return 0;
}
