// Setups that meet names and paths an ANSI engine cannot handle: a setup folder
// or archive entries outside the ANSI code page, paths past MAX_PATH, and a
// vro.tmp in the temporary folder that cannot be used. Each must run to the end
// and leave no support folder behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "Harness.h"

namespace qv::e2e {
namespace {

const std::string kHeader = R"(
[Setup]
ProductCode = {5E7A1C00-1111-2222-3333-444455556677}
ProductTitle = Paths
[Script]
)";

// Entries of the Wine temporary folder whose names start with "vro".
std::set<fs::path> VroEntries() {
    std::set<fs::path> found;
    for (const auto& e : fs::directory_iterator(WineTempDir()))
        if (e.path().filename().string().rfind("vro", 0) == 0) found.insert(e.path());
    return found;
}

std::string LongName(char c) {
    return std::string(100, c);
}

class PathsTest : public ::testing::Test {
  protected:
    SupportFolderSweeper sweeper;
    ScratchDir dir{"paths"};
    fs::path out() const { return dir / "out.txt"; }

    // Builds the setup in build/ with the resource folder res/ and copies its
    // files (setup.exe, setup.res, vro.lib) into the setup folder.
    void BuildInto(const fs::path& setupFolder) {
        const std::string script = kHeader + "Read from Text File: $SUPPORTDIR$plain.txt | R\n" +
                                   "Write to Text File: " + WinPath(out()) + " | \"$R$\" | FALSE\n";
        fs::create_directories(dir / "build");
        ASSERT_TRUE(BuildSetup(script, dir / "build" / "setup.exe", true, dir / "res"));
        fs::create_directories(setupFolder);
        for (const char* f : {"setup.exe", "setup.res", "vro.lib"})
            fs::copy_file(dir / "build" / f, setupFolder / f, fs::copy_options::overwrite_existing);
    }
    void Resource(const fs::path& relative, const std::string& text) {
        fs::create_directories((dir / "res" / relative).parent_path());
        std::ofstream(dir / "res" / relative, std::ios::binary) << text;
    }
    // Runs the setup silently with a log in its folder; checks that the script ran
    // to its end and that no support folder stayed.
    void RunAndCheck(const fs::path& setupFolder, const std::function<void()>& checkLog = {}) {
        const auto before = VroEntries();
        const fs::path log = setupFolder / "setup.log";
        RunResult r = RunWine(setupFolder / "setup.exe", {"/s", "/l=" + WinPath(log)}, 120);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadFile(out()), "from the archive\r\n");
        EXPECT_EQ(VroEntries(), before) << "a support folder or temporary file stayed";
        const auto lines = LogLines(log);
        ASSERT_FALSE(lines.empty()) << "no setup log at " << log;
        EXPECT_EQ(lines.back(), "</Quorvane>");
        if (checkLog) checkLog();
    }
};

TEST_F(PathsTest, NamesOutsideTheCodePageAndPastMaxPath) {
    const struct {
        const char* what;
        fs::path setupFolder;                                 // below the scratch folder
        std::vector<std::pair<fs::path, std::string>> files;  // more resources
    } cases[] = {
        {"setup folder Папка", "Папка", {}},
        {"archive holding 日本.txt and Папка\\in.txt",
         "plain",
         {{"日本.txt", "japanese"}, {fs::path("Папка") / "in.txt", "cyrillic"}}},
        {"archive entry past MAX_PATH",
         "plain",
         {{fs::path(LongName('a')) / LongName('b') / LongName('c') / "deep.txt", "deep"}}},
        // (A setup folder past MAX_PATH is out of reach: Windows starts no program
        // from there.)
        {"setup folder Папка, archive entries outside the code page and past MAX_PATH",
         fs::path("Папка") / "日本",
         {{"日本.txt", "japanese"},
          {fs::path(LongName('a')) / LongName('b') / LongName('c') / "Папка.txt", "deep"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "res");
        fs::remove(out());
        Resource("plain.txt", "from the archive\r\n");
        for (const auto& [path, text] : c.files) Resource(path, text);
        const fs::path folder = dir / c.setupFolder;
        BuildInto(folder);
        RunAndCheck(folder);
    }
}

// A vro.tmp left in the temporary folder, removed again when the case ends.
class PlantedVroTmp {
  public:
    explicit PlantedVroTmp(fs::path path) : path_(std::move(path)) {}
    ~PlantedVroTmp() {
        holder_.reset();
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    // Holds the file open without sharing from a Windows program; false when it
    // did not say so within 30 seconds.
    bool HoldOpen() {
        holder_ = std::make_unique<BackgroundWine>(Win32Dir() / "tests" / "win" / "qvhold.exe",
                                                   std::vector<std::string>{WinPath(path_), "120"});
        for (int i = 0; i < 120; ++i) {
            if (holder_->Output().find("qvhold: holding") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

  private:
    fs::path path_;
    std::unique_ptr<BackgroundWine> holder_;
};

TEST_F(PathsTest, BlockedVroTmpFallsBackToAUniqueName) {
    Resource("plain.txt", "from the archive\r\n");
    BuildInto(dir / "setup");
    const struct {
        const char* what;
        std::function<bool(PlantedVroTmp&)> plant;
    } cases[] = {
        {"a folder named vro.tmp",
         [](PlantedVroTmp& p) {
             return fs::create_directory(p.path()) &&
                    (std::ofstream(p.path() / "inside.txt") << "kept").good();
         }},
        {"a vro.tmp held open without sharing",
         [](PlantedVroTmp& p) {
             std::ofstream(p.path()) << "kept";
             return p.HoldOpen();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(out());
        PlantedVroTmp planted(WineTempDir() / "vro.tmp");
        ASSERT_TRUE(c.plant(planted));
        const fs::path log = dir / "setup" / "setup.log";
        RunAndCheck(dir / "setup", [&] {
            const auto lines = LogLines(log);
            const auto said = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("vro.tmp cannot be used") != std::string::npos;
            });
            EXPECT_NE(said, lines.end()) << "the log does not name the file used instead";
        });
        // What was planted is left as it was.
        const fs::path kept =
            fs::is_directory(planted.path()) ? planted.path() / "inside.txt" : planted.path();
        EXPECT_EQ(ReadFile(kept), "kept");
    }
}

}  // namespace
}  // namespace qv::e2e
