/*
 * Runs host commands and Windows programs under Wine for end-to-end tests. Each command's combined
 * output is captured through a temporary file, and for Wine runs the exit code is read from the
 * line a launcher program prints at the end. BuildSetup chains two host tools to compile a script
 * and pack it into a setup executable. RunWine, BackgroundWine and ClickButton run programs
 * through that launcher, while the registry, window and log helpers read state back. One
 * file-local counter, together with the process id, keeps the paths that ScratchDir, RunHost and
 * BackgroundWine generate distinct. Problems are reported through gtest's ADD_FAILURE with a
 * fallback return value rather than an exception.
 */
#include "Harness.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::e2e {

namespace {

// Wraps s in single quotes for /bin/sh, turning each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q.push_back(c);
    }
    return q + "'";
}

// Pre-incremented at each use, so the first generated name carries 1.
int counter = 0;

}  // namespace

ScratchDir::ScratchDir(const std::string& name) {
    path_ = fs::path(QV_BUILD_DIR) / "e2e-scratch" /
            (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    // Clears anything left at the same name, pid and count before creating the folder afresh.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Any value of QV_KEEP_SCRATCH, even an empty one, keeps the folder for inspection; the
    // error_code overload stops the destructor from throwing.
    if (!std::getenv("QV_KEEP_SCRATCH")) fs::remove_all(path_, ec);
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    // When the file cannot be opened nothing is copied and the result is empty.
    s << in.rdbuf();
    return s.str();
}

RunResult RunHost(const std::string& commandLine) {
    const fs::path out = fs::temp_directory_path() / ("qv-e2e-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(++counter) + ".out");
    // Stdin comes from /dev/null so a command cannot wait on the terminal; stdout and stderr share
    // one file, so output keeps its write order and no pipe can fill up and block.
    const std::string full = commandLine + " </dev/null >" + Quote(out.string()) + " 2>&1";
    const int status = std::system(full.c_str());
    RunResult r;
    // A command ended by a signal, for example by timeout -s KILL, gives -1; otherwise the result
    // is the shell's 8-bit exit status.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = ReadFile(out);
    fs::remove(out);
    return r;
}

bool BuildSetup(const std::string& source, const fs::path& setupExe, bool checked,
                const fs::path& resourceDir) {
    const fs::path dir = setupExe.parent_path();
    // The source and image sit beside the setup under its stem, so out/setup.exe gives
    // out/setup.qvs and out/setup.img.
    const fs::path src = dir / (setupExe.stem().string() + ".qvs");
    const fs::path img = dir / (setupExe.stem().string() + ".img");
    std::ofstream(src, std::ios::binary) << source;
    const std::string tools = QV_HOST_TOOLS_DIR;
    RunResult c = RunHost(tools + "/qvscript " + (checked ? "" : "--no-check ") +
                          Quote(src.string()) + " -o " + Quote(img.string()));
    if (c.exitCode != 0) {
        ADD_FAILURE() << "qvscript failed:\n" << c.output;
        return false;
    }
    std::string pack = tools + "/qvpack --stub " + Quote(EngineStub().string()) + " --image " +
                       Quote(img.string()) + " -o " + Quote(setupExe.string());
    if (!resourceDir.empty()) pack += " --resources " + Quote(resourceDir.string());
    // Product files named by "@files" lines go to the data folder beside the setup.
    const fs::path files = img.string() + ".files";
    // The list is passed only when it exists, for example out/setup.img.files.
    if (fs::exists(files)) pack += " --files " + Quote(files.string());
    RunResult p = RunHost(pack);
    if (p.exitCode != 0) {
        ADD_FAILURE() << "qvpack failed:\n" << p.output;
        return false;
    }
    return true;
}

namespace {

// The launcher prints the program's full exit code; Wine itself keeps only 8 bits.
std::string WineCommand(const WindowsProgram& exe, const std::vector<std::string>& args) {
    // The launcher qvexit.exe receives the program and then its arguments, each one quoted for the
    // shell.
    std::string cmd = Quote(QV_WINE) + " " +
                      Quote((Win32Dir() / "tests" / "win" / "qvexit.exe").string()) + " " +
                      Quote(exe.path);
    for (const auto& a : args) cmd += " " + Quote(a);
    return cmd;
}

std::string WineCommand(const fs::path& exe, const std::vector<std::string>& args) {
    return WineCommand(WindowsProgram{WinPath(exe)}, args);
}

}  // namespace

RunResult RunWine(const fs::path& exe, const std::vector<std::string>& args, int timeoutSeconds) {
    return RunWine(WindowsProgram{WinPath(exe)}, args, timeoutSeconds);
}

RunResult RunWine(const WindowsProgram& exe, const std::vector<std::string>& args,
                  int timeoutSeconds) {
    std::string cmd = WineCommand(exe, args);
    // timeout runs the command in a process group of its own and kills all of it.
    if (timeoutSeconds > 0) cmd = "timeout -s KILL " + std::to_string(timeoutSeconds) + " " + cmd;
    RunResult r = RunHost(cmd);
    // rfind takes the last marker, so an earlier "qvexit: " in the program's own output does not
    // count.
    const size_t mark = r.output.rfind("qvexit: ");
    if (mark == std::string::npos) {
        ADD_FAILURE() << "no exit code from the launcher:\n" << r.output;
        return r;
    }
    // The offset 8 is the length of "qvexit: "; strtoll then skips leading spaces.
    const char* code = r.output.c_str() + mark + 8;
    char* end = nullptr;
    const long long value = std::strtoll(code, &end, 10);
    if (end == code) {  // "qvexit: cannot start ...": the program never ran
        ADD_FAILURE() << r.output;
        return r;
    }
    r.exitCode = static_cast<int>(value);
    // Drops the launcher's line and everything after it, so output holds only what the program
    // printed.
    r.output.erase(mark);
    return r;
}

BackgroundWine::BackgroundWine(const fs::path& exe, const std::vector<std::string>& args)
    : BackgroundWine(WindowsProgram{WinPath(exe)}, args) {}

BackgroundWine::BackgroundWine(const WindowsProgram& exe, const std::vector<std::string>& args) {
    output_ = fs::temp_directory_path() /
              ("qv-bg-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    const std::string cmd =
        WineCommand(exe, args) + " </dev/null >" + Quote(output_.string()) + " 2>&1";
    // The child starts its own process group and runs the command through sh, exiting with 127 if
    // exec fails; the parent also sets the group so it is in place before any kill, whichever
    // process runs first.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
}

BackgroundWine::~BackgroundWine() {
    // Signalling -pid_ reaches the whole group (sh, Wine and what they started), and waitpid reaps
    // the child; once Wait has seen the end, pid_ is -1 and nothing is sent.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove(output_, ec);
}

std::string BackgroundWine::Output() const {
    return ReadFile(output_);
}

std::optional<int> BackgroundWine::Wait(int seconds) {
    // Polls every 100 ms, so seconds = 3 allows up to 30 checks; with zero seconds a running
    // program gives nullopt at once.
    for (int i = 0; pid_ > 0 && i < seconds * 10; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        ::usleep(100 * 1000);
    }
    if (pid_ > 0) return std::nullopt;
    const std::string out = Output();
    const size_t mark = out.rfind("qvexit: ");
    if (mark == std::string::npos) return std::nullopt;
    return static_cast<int>(std::strtoll(out.c_str() + mark + 8, nullptr, 10));
}

bool WineReg(const std::vector<std::string>& args) {
    std::string cmd = Quote(QV_WINE) + " reg";
    for (const auto& a : args) cmd += " " + Quote(a);
    return RunHost(cmd).exitCode == 0;
}

bool UninstallCommand(const std::string& entry, WindowsProgram& program,
                      std::vector<std::string>& args) {
    const RunResult r =
        RunHost(Quote(QV_WINE) + " reg query " + Quote(entry) + " /v UninstallString /reg:32");
    // Takes the text between the first two double quotes of reg's output as the program, then
    // splits the rest of that line on whitespace: "C:\p\setup.exe" /u /s gives the arguments /u
    // and /s, appended to args.
    const size_t open = r.output.find('"');
    const size_t close = open == std::string::npos ? open : r.output.find('"', open + 1);
    if (r.exitCode != 0 || close == std::string::npos) return false;
    program.path = r.output.substr(open + 1, close - open - 1);
    std::istringstream words(
        r.output.substr(close + 1, r.output.find_first_of("\r\n", close) - close - 1));
    for (std::string word; words >> word;) args.push_back(word);
    return true;
}

bool ClickButton(const std::string& windowTitle, const std::string& caption, int seconds) {
    const RunResult r = RunHost(WineCommand(Win32Dir() / "tests" / "win" / "qvclick.exe",
                                            {windowTitle, caption, std::to_string(seconds)}));
    return r.output.find("qvexit: 0") != std::string::npos;
}

bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

bool WaitForWindow(const std::string& title, int seconds) {
    // Lists the full X window tree four times a second; any window whose name contains title
    // matches.
    for (int i = 0; i < seconds * 4; ++i) {
        RunResult r = RunHost("xwininfo -root -tree");
        if (r.output.find(title) != std::string::npos) return true;
        ::usleep(250 * 1000);
    }
    return false;
}

std::string WinPath(const fs::path& p) {
    std::string s = "Z:" + fs::absolute(p).string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::string ReadUtf16File(const fs::path& p) {
    const std::string raw = ReadFile(p);
    std::string out;
    // Reads little-endian byte pairs, dropping an odd trailing byte; bytes E9 00 give 0xE9, which
    // is encoded as C3 A9.
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        unsigned cp =
            static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::vector<std::string> LogLines(const fs::path& p) {
    std::vector<std::string> lines;
    std::istringstream in(ReadUtf16File(p));
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the CR of CRLF line ends, so it is stripped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

fs::path Win32Dir() {
    return QV_WIN32_BUILD_DIR;
}
fs::path EngineStub() {
    return Win32Dir() / "quorvane.exe";
}
fs::path WinePrefix() {
    // As tests/wine/qvwine chooses it: the test program's own (QV_WINEPREFIX,
    // set by tests/wine/qvisolate under CTest) or the checkout's.
    const char* own = std::getenv("QV_WINEPREFIX");
    if (own && *own) return own;
    return fs::path(QV_SOURCE_DIR) / "build" / "wineprefix";
}

fs::path WineTempDir() {
    // Wine's %TEMP% is C:\users\<user>\Temp.
    for (const auto& user : fs::directory_iterator(WinePrefix() / "drive_c" / "users")) {
        if (user.path().filename() == "Public") continue;
        for (const fs::path& temp :
             {user.path() / "Temp", user.path() / "AppData" / "Local" / "Temp"})
            if (fs::is_directory(temp)) return temp;
    }
    ADD_FAILURE() << "no temporary folder in the Wine prefix";
    return {};
}

namespace {

std::vector<fs::path> SupportFolders() {
    std::vector<fs::path> found;
    const fs::path temp = WineTempDir();
    if (temp.empty()) return found;
    for (const auto& e : fs::directory_iterator(temp))
        if (e.is_directory() && e.path().filename().string().rfind("vro", 0) == 0)
            found.push_back(e.path());
    return found;
}

}  // namespace

// Records the folders present at construction, so the destructor removes only those that appeared
// since, ignoring errors.
SupportFolderSweeper::SupportFolderSweeper() : before_(SupportFolders()) {}

SupportFolderSweeper::~SupportFolderSweeper() {
    std::error_code ec;
    for (const auto& p : SupportFolders())
        if (std::find(before_.begin(), before_.end(), p) == before_.end()) fs::remove_all(p, ec);
}

}  // namespace qv::e2e
