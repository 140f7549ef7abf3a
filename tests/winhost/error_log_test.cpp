// The error log writer and the framework's exception type.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "error_log.h"
#include "kelm_exception.h"

namespace {

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ErrorLog : public testing::Test {
protected:
    void SetUp() override {
        name_ = std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log";
        std::remove(name_.c_str());
    }
    void TearDown() override { std::remove(name_.c_str()); }
    std::string name_;
};

}  // namespace

TEST_F(ErrorLog, CreatesTheFileThenAppendsOneLinePerCallOldestFirst) {
    kelmwapp::WriteLog(name_, "%s", "first failure");
    EXPECT_EQ(ReadAll(name_), "first failure\n");
    kelmwapp::WriteLog(name_, "%s", "ファイルが見つかりません: Tortoise1.bmp");
    EXPECT_EQ(ReadAll(name_), "first failure\n" + std::string("ファイルが見つかりません: Tortoise1.bmp") + "\n");
}

TEST_F(ErrorLog, FormatsItsArguments) {
    kelmwapp::WriteLog(name_, "%s %d", "code", -2005532292);
    EXPECT_EQ(ReadAll(name_), "code -2005532292\n");
}

TEST_F(ErrorLog, WritesTextsLongerThanTheBufferWhole) {
    for (std::size_t length : {254u, 255u, 256u, 4000u}) {
        std::remove(name_.c_str());
        // Two-byte characters across the 255-byte mark must not be split.
        std::string text;
        while (text.size() < length) text += (text.size() % 3 == 0) ? "x" : "エ";
        kelmwapp::WriteLog(name_, "%s", text.c_str());
        EXPECT_EQ(ReadAll(name_), text + "\n") << "length " << text.size();
    }
}

TEST_F(ErrorLog, WritesNothingWhenTheFileCannotBeOpened) {
    kelmwapp::WriteLog("no-such-directory/error.log", "%s", "lost");
    kelmwapp::WriteLog("", "%s", "lost");
    EXPECT_FALSE(std::ifstream("no-such-directory/error.log").good());
}

TEST(KelmException, CarriesItsMessageAndIsNoStandardException) {
    bool caughtAsKelm = false;
    try {
        try {
            throw kelm_exception("メインウィンドウを生成できません");
        } catch (const std::exception&) {
            FAIL() << "a kelm_exception must not be a std::exception";
        }
    } catch (const kelm_exception& e) {
        caughtAsKelm = e.message() == "メインウィンドウを生成できません";
    }
    EXPECT_TRUE(caughtAsKelm);
}
