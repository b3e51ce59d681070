// End-to-end harness: builds setups with the authoring tools and runs them under Wine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::e2e {

namespace fs = std::filesystem;

// A scratch folder for one test, removed when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

struct RunResult {
    int exitCode = -1;  // the full 32-bit exit code of the Windows program
    std::string output; // what the tool or Wine printed (stdout and stderr)
};

// Runs a host command line; output goes through a file, never a pipe.
RunResult RunHost(const std::string& commandLine);

// Compiles a script source text and packages it with the engine stub into setupExe.
// Fails the current test (ADD_FAILURE) and returns false when a tool fails.
bool BuildSetup(const std::string& source, const fs::path& setupExe);

// Runs a Windows program under Wine and returns its full exit code.
RunResult RunWine(const fs::path& exe, const std::vector<std::string>& args);

// The Windows spelling (Z:\...) of a host path, for command-line arguments.
std::string WinPath(const fs::path& p);
// Reads a UTF-16LE file without byte-order mark as UTF-8 text ("" if missing).
std::string ReadUtf16File(const fs::path& p);
std::string ReadFile(const fs::path& p);
// The lines of a setup log.
std::vector<std::string> LogLines(const fs::path& p);

fs::path EngineStub();   // build/win32/quorvane.exe
fs::path Win32Dir();     // build/win32
fs::path WinePrefix();   // the checkout's Wine prefix
fs::path WineTempDir();  // the Windows temporary folder of the prefix's user

}  // namespace qv::e2e
