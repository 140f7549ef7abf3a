// The program's own file name and the working directory.
#include <windows.h>

#include <filesystem>
#include <string>

#include "fixture.h"

namespace {

class ProcessTest : public PlatformTest {};

TEST_F(ProcessTest, ModuleFileNameIsTheProgramsPathCutToTheBuffer) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::string(path), std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), path, MAX_PATH), length);

  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), DWORD{sizeof small});
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), std::string(path, 4)) << "cut, and still terminated";

  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1000), path, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ProcessTest, CurrentDirectoryMovesOnlyToAFolderThatExists) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  char got[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, got);
  EXPECT_EQ(std::string(got, length), std::filesystem::canonical(folder).string());
  EXPECT_EQ(GetCurrentDirectoryA(1, got), length + 1) << "too small: the size it needs";

  EXPECT_FALSE(SetCurrentDirectoryA((folder / "no such folder").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(folder));
  std::filesystem::current_path(before);
}

}  // namespace
