// The library's Windows target on its own: what writing threads rely on.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Win32Files.h"

namespace {

namespace fs = std::filesystem;
using qv::sevenzip::Entry;
using qv::sevenzip::PathParts;

class Win32TargetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root_ = fs::path(temp) / ("qv-win32target-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteWhole(vro::Win32Target& target, const PathParts& path,
                           const std::string& text) {
        Entry entry;
        auto file = target.CreateFile(path, entry);
        ASSERT_TRUE(file);
        file->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        file->Commit(entry);
        file->Withdraw();
    }
    fs::path root_;
};

// A file written ahead of a failing entry goes again if it is new; a file it
// replaced keeps the new content (its old content is gone either way).
TEST_F(Win32TargetTest, WithdrawRemovesOnlyAFileItMadeNew) {
    std::ofstream(root_ / "old.txt") << "old";
    vro::Win32Target target(root_.wstring(), false, nullptr);
    WriteWhole(target, {u"sub", u"new.txt"}, "new");
    WriteWhole(target, {u"old.txt"}, "replaced");
    EXPECT_FALSE(fs::exists(root_ / "sub" / "new.txt"));
    EXPECT_TRUE(fs::is_directory(root_ / "sub"));
    EXPECT_EQ(Read(root_ / "old.txt"), "replaced");
}

// Writing threads make the same missing target and folders at once: every one
// of them must find a folder, never a failure.
TEST_F(Win32TargetTest, ThreadsMakeOneDeepTargetAtOnce) {
    for (int round = 0; round < 20; ++round) {
        fs::path deep = root_ / ("r" + std::to_string(round));
        for (int i = 0; i < 8; ++i) deep /= "level" + std::to_string(i);
        vro::Win32Target target(deep.wstring(), false, nullptr);
        std::vector<std::thread> threads;
        std::vector<int> failed(4, 0);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                try {
                    target.MakeFolder({u"a", u"b", u"c"});
                    Entry entry;
                    auto file = target.CreateFile(
                        {u"a", u"f" + std::u16string(1, char16_t(u'0' + t))}, entry);
                    file->Commit(entry);
                } catch (...) {
                    failed[size_t(t)] = 1;
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(failed, std::vector<int>(4, 0)) << "round " << round;
        EXPECT_TRUE(fs::is_directory(deep / "a" / "b" / "c"));
    }
}

}  // namespace
