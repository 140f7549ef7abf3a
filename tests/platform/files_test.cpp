// Files and file mappings: share modes between openers, the zero-length
// refusal, views over the file's bytes, and what is left open afterwards.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "fixture.h"

namespace kt = kelm::testing;

namespace {

class FilesTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string("files_") + info->name() + ".bin";
    for (char& c : path_)
      if (c == '/') c = '_';
    std::remove(path_.c_str());
  }
  void TearDown() override {
    std::remove(path_.c_str());
    PlatformTest::TearDown();
  }

  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  HANDLE Open(DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileA(path_.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  std::string path_;
};

}  // namespace

TEST_F(FilesTest, MissingFileIsNotFound) {
  SetLastError(0);
  EXPECT_EQ(Open(GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(kt::Live().kernelHandles, 0);
}

TEST_F(FilesTest, WholeFileMappingHoldsTheFilesBytes) {
  std::string bytes = "BM\x01\x02 tortoise";
  bytes += std::string(70000, 'x');  // more than one allocation granule
  Write(bytes);
  HANDLE file = Open(GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), bytes.size());
  EXPECT_EQ(high, 0u);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(kt::Live().mappedViews, 1);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(kt::Live().kernelHandles, 0);
  EXPECT_EQ(kt::Live().mappedViews, 0);
}

TEST_F(FilesTest, ZeroLengthFileCannotBeMappedAndIsLeftDeletable) {
  Write("");
  HANDLE file = Open(GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  EXPECT_FALSE(DeleteFileA(path_.c_str())) << "still open without FILE_SHARE_DELETE";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(DeleteFileA(path_.c_str()));
  EXPECT_FALSE(DeleteFileA(path_.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

struct ShareCase {
  const char* name;
  DWORD firstAccess, firstShare, secondAccess, secondShare;
  bool opens;
};

class ShareModeTest : public FilesTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareModeTest, SecondOpenerIsCheckedAgainstTheFirst) {
  const ShareCase& c = GetParam();
  Write("abc");
  HANDLE first = Open(c.firstAccess, c.firstShare);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  HANDLE second = Open(c.secondAccess, c.secondShare);
  if (c.opens) {
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
  } else {
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  CloseHandle(first);
  // Once the first has gone anything opens.
  HANDLE again = Open(c.secondAccess, c.secondShare);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
INSTANTIATE_TEST_SUITE_P(Pairs, ShareModeTest,
                         ::testing::Values(ShareCase{"ReadersSharingRead", R, SR, R, SR, true},
                                           ShareCase{"WriterAgainstReadOnlyShare", R, SR, W, SR | SW, false},
                                           ShareCase{"ReaderNotSharingWriteAgainstWriter", R | W, SR | SW, R, SR, false},
                                           ShareCase{"ExclusiveFirst", R, 0, R, SR | SW, false},
                                           ShareCase{"WritersSharingBoth", R | W, SR | SW, R | W, SR | SW, true},
                                           ShareCase{"NoAccessQueriesAnything", R, 0, 0, SR | SW, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilesTest, MappedFileCannotBeOpenedForWritingUntilTheMappingIsGone) {
  Write("hello");
  HANDLE file = Open(GENERIC_READ, FILE_SHARE_READ);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  // The mapping holds the file open even once its handle is closed.
  CloseHandle(file);
  EXPECT_EQ(Open(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Read(), "hello") << "a refused CREATE_ALWAYS must not truncate";
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  HANDLE writer = Open(GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(writer, "new", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  CloseHandle(writer);
  EXPECT_EQ(Read(), "new");
}

TEST_F(FilesTest, ReadWriteMappingWritesThrough) {
  Write("abcd");
  HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, 0);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  view[0] = 'X';
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
  EXPECT_EQ(Read(), "Xbcd");
}

TEST_F(FilesTest, BadArgumentsFailWithTheSystemsErrors) {
  Write("abcd");
  HANDLE reader = Open(GENERIC_READ, FILE_SHARE_READ);
  EXPECT_EQ(CreateFileMappingA(reader, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileMappingA(reader, nullptr, PAGE_READONLY, 0, 100, nullptr), nullptr)
      << "a read-only mapping cannot grow the file";
  HANDLE mapping = CreateFileMappingA(reader, nullptr, PAGE_READONLY, 0, 0, nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 4096, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 5), nullptr) << "beyond the mapping's 4 bytes";
  EXPECT_EQ(MapViewOfFile(reader, FILE_MAP_READ, 0, 0, 0), nullptr) << "a file is not a mapping";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  char local = 0;
  EXPECT_FALSE(UnmapViewOfFile(&local));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_EQ(GetFileSize(mapping, nullptr), INVALID_FILE_SIZE);
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_FALSE(CloseHandle(mapping)) << "closed twice";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(reader));
  EXPECT_EQ(kt::Live().kernelHandles, 0);
}

TEST_F(FilesTest, ResetReleasesWhatATestLeftOpen) {
  Write("abcd");
  HANDLE file = Open(GENERIC_READ, 0);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
  kt::ResetDesktop();
  EXPECT_EQ(kt::Live().kernelHandles, 0);
  EXPECT_EQ(kt::Live().mappedViews, 0);
  EXPECT_TRUE(DeleteFileA(path_.c_str()));
}
