// Whole files mapped read-only, through the platform's file functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "kelm_exception.h"
#include "kelm_testing.h"
#include "kelmwuty.h"

namespace kt = kelm::testing;
using kelmwuty::file_mapping;

namespace {

class FileMapping : public testing::Test {
protected:
    void SetUp() override {
        kt::ResetDesktop();
        name_ = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".bin";
        std::remove(name_.c_str());
    }
    void TearDown() override { std::remove(name_.c_str()); }

    void Write(const std::string& bytes) {
        std::ofstream(name_, std::ios::binary) << bytes;
    }
    static std::string Failure(const std::string& name) {
        try {
            file_mapping mapping(name);
        } catch (const kelm_exception& e) {
            return e.message();
        }
        return "(no failure)";
    }
    static void ExpectNothingOpen() {
        const kt::LiveObjects live = kt::Live();
        EXPECT_EQ(live.kernelHandles, 0);
        EXPECT_EQ(live.mappedViews, 0);
    }

    std::string name_;
};

}  // namespace

TEST_F(FileMapping, MissingFileNamesTheFile) {
    EXPECT_EQ(Failure("Tortoise1.bmp"), "ファイルが見つかりません: Tortoise1.bmp");
    EXPECT_EQ(Failure(""), "ファイルが見つかりません: ");
    ExpectNothingOpen();
}

TEST_F(FileMapping, EmptyFileCannotBeMappedAndIsLeftClosed) {
    Write("");
    EXPECT_EQ(Failure(name_), "ファイルのマッピングに失敗しました");
    ExpectNothingOpen();
    EXPECT_NE(DeleteFileA(name_.c_str()), 0);
}

TEST_F(FileMapping, ViewFailureReleasesTheMappingAndTheFile) {
    Write("data");
    kt::FailNext("MapViewOfFile", 1, 0);
    EXPECT_EQ(Failure(name_), "ファイルのマッピングに失敗しました");
    ExpectNothingOpen();
}

TEST_F(FileMapping, MapsTheWholeFileAndKeepsWritersOutWhileItLives) {
    const std::string bytes("BM\0\x01\x02 tortoise", 15);
    Write(bytes);
    {
        file_mapping mapping(name_);
        EXPECT_EQ(mapping.size(), bytes.size());
        EXPECT_FALSE(mapping.empty());
        EXPECT_EQ(mapping.end() - mapping.begin(), static_cast<std::ptrdiff_t>(bytes.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapping.begin()), mapping.size()), bytes);
        // Shared for reading only: another reader may open it, a writer may not.
        HANDLE reader = CreateFileA(name_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        CloseHandle(reader);
        HANDLE writer = CreateFileA(name_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    }
    ExpectNothingOpen();
    HANDLE writer = CreateFileA(name_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    EXPECT_NE(DeleteFileA(name_.c_str()), 0);
}
