// End-to-end harness: builds setups with the authoring tools and runs them under Wine.
#pragma once

#include <filesystem>
#include <optional>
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
    int exitCode = -1;   // the full 32-bit exit code of the Windows program
    std::string output;  // what the tool or Wine printed (stdout and stderr)
};

// Runs a host command line; output goes through a file, never a pipe.
RunResult RunHost(const std::string& commandLine);

// Compiles a script source text and packages it with the engine stub into setupExe.
// Fails the current test (ADD_FAILURE) and returns false when a tool fails.
// checked = false skips the compiler's block validation, for setups that must
// fail it. The setup folder gets vro.lib and <name>.res (from resourceDir, or empty),
// and data\ with the files that "@files" lines name.
bool BuildSetup(const std::string& source, const fs::path& setupExe, bool checked = true,
                const fs::path& resourceDir = {});

// Runs a Windows program under Wine and returns its full exit code. With a time
// limit, a program still running then is killed and the result fails the test.
RunResult RunWine(const fs::path& exe, const std::vector<std::string>& args,
                  int timeoutSeconds = 0);
// A program named by its Windows path (C:\..., as a registry command names it).
struct WindowsProgram {
    std::string path;
};
RunResult RunWine(const WindowsProgram& exe, const std::vector<std::string>& args,
                  int timeoutSeconds = 0);

// A Windows program started under Wine in the background; killed (with the
// processes it started) when the object goes.
class BackgroundWine {
  public:
    BackgroundWine(const fs::path& exe, const std::vector<std::string>& args);
    BackgroundWine(const WindowsProgram& exe, const std::vector<std::string>& args);
    ~BackgroundWine();
    std::string Output() const;
    // Waits for the program to end; its full exit code, or nullopt when it is
    // still running after the given seconds.
    std::optional<int> Wait(int seconds);

  private:
    int pid_ = -1;
    fs::path output_;
};

// Presses the button with the caption (without "&") of the top-level window with
// the title, waiting for the window up to the given seconds; true when pressed.
bool ClickButton(const std::string& windowTitle, const std::string& caption, int seconds = 30);

// Runs Wine's "reg" with the arguments in the prefix (add /reg:64 for the 64-bit
// view); true when it succeeded.
bool WineReg(const std::vector<std::string>& args);

// The uninstall command line of the uninstall entry's key (HKLM\...\Uninstall\TITLE,
// 32-bit view) split as Windows starts it: the quoted program, then the
// arguments; false when the entry or its command is missing.
bool UninstallCommand(const std::string& entry, WindowsProgram& program,
                      std::vector<std::string>& args);

// True when an X display is there for windows (DISPLAY is set).
bool HaveDisplay();
// Waits until a top-level window whose title contains the text exists.
bool WaitForWindow(const std::string& title, int seconds);

// The Windows spelling (Z:\...) of a host path, for command-line arguments.
std::string WinPath(const fs::path& p);
// Reads a UTF-16LE file without byte-order mark as UTF-8 text ("" if missing).
std::string ReadUtf16File(const fs::path& p);
std::string ReadFile(const fs::path& p);
// The lines of a setup log.
std::vector<std::string> LogLines(const fs::path& p);

inline std::string AsciiLower(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return s;
}

fs::path EngineStub();   // build/win32/quorvane.exe
fs::path Win32Dir();     // build/win32
fs::path WinePrefix();   // the Wine prefix that tests/wine/qvwine runs programs in
fs::path WineTempDir();  // the Windows temporary folder of the prefix's user

// Support folders that a run leaves behind on purpose (a script that fails
// validation ends at once): the test removes them when it ends.
class SupportFolderSweeper {
  public:
    SupportFolderSweeper();
    ~SupportFolderSweeper();

  private:
    std::vector<fs::path> before_;
};

}  // namespace qv::e2e
