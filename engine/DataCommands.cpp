/*
 * Runs Set Variable, Read from Text File and Write to Text File, and registers them with the
 * string commands in the dispatch table. Set Variable translates, expands and stores a value, then
 * reacts to a few special variable names. Reading keeps one open text file in the run between
 * calls, so repeated reads walk it line by line until reaching the end closes it. Writing closes
 * that file when it has the same path, then rewrites the whole file with the new line added.
 */
#include "DataCommands.h"

#include <sys/stat.h>

#include <cstdio>

#include "Bitness.h"
#include "DispatchTable.h"
#include "ExternalNames.h"
#include "StringCommands.h"
#include "TextUtil.h"
#include "WholeFile.h"
#include "mscriptexec.h"

#ifdef _WIN32
#include <io.h>
#endif

namespace qv {

namespace {

// Stripped from the path; the read then joins all remaining lines with "$NEWLINE$".
constexpr std::string_view kReadAllPrefix = "#READALL\\";

class BusyScope {
  public:
    explicit BusyScope(TRunHost& host) : host_(host) { host_.SetBusy(true); }
    ~BusyScope() { host_.SetBusy(false); }

  private:
    TRunHost& host_;
};

void SetVariableCommand(TScriptRun& run) {
    ScriptVariables& vars = run.Vars();
    std::string value = run.Param(2);
    // Ordinal 1 for parameter 2, matching the P(2) localizable mask of Set Variable.
    if (vars.LanguageActive()) value = run.Host().TranslateParameter(value, run.Param(0), 1);
    value = vars.ExpandText(value);

    std::string nameText = run.Param(1);
    bool remember = false;
    // The marker and everything after it leave the name; only "TRUE" right after the marker asks
    // the host to remember the variable.
    if (const size_t marker = nameText.find(kRememberMarker); marker != std::string::npos) {
        remember = nameText.substr(marker + kRememberMarker.size()) == "TRUE";
        nameText.erase(marker);
    }
    std::string name = ReferenceName(nameText);
    if (name.empty()) name = nameText;
    // Defining the name first, in upper case, gives GetVariable a value to compare with; the host
    // sees the value only when it differs and may replace it.
    if (SameTextAscii(name, var::NATIVE_LOGGING)) {
        if (!vars.IsDefined(name))
            vars.SetVariable(AsciiUpperCase(name), "", "Set Variable Action");
        if (value != vars.GetVariable(name)) value = run.Host().AcceptNativeLogging(value);
    }
    vars.SetResultVariable(name, value, "Set Variable Action");
    if (remember) run.Host().RememberVariable(name);
    if (SameTextAscii(name, var::ABORT))
        vars.SetVariable(var::ZEPH_IsCancelled, value, "Set Variable Tricke");
    if (SameTextAscii(name, var::ZEPH_TIMEOUT)) {
        auto timeout = ParseInt32(value);
        // A value that is not an integer sets a timeout of 10.
        run.Host().SetDownloadTimeout(timeout ? *timeout : 10);
    }
    // The destructor clears busy even when the progress position fails to parse and ERunTime is
    // thrown.
    BusyScope busy(run.Host());
    if (SameTextAscii(name, var::PROGRESS) || SameTextAscii(name, var::PROGRESSTEXT)) {
        const std::string progress = vars.GetVariable(var::PROGRESS);
        auto position = ParseInt64(progress);
        if (!position) throw ERunTime("'" + progress + "' is not a valid integer value");
        run.Host().RefreshProgress(vars.GetVariable(var::PROGRESSTEXT), *position);
    }
}

bool SamePath(const std::string& a, const std::string& b) {
    return AsciiLowerCase(a) == AsciiLowerCase(b);
}

// At the end when nothing is left but an optional Ctrl+Z.
bool AtEnd(std::FILE* f) {
    const int c = std::fgetc(f);
    if (c == EOF) return true;
    std::ungetc(c, f);
    return c == 26;
}

// Stops before Ctrl+Z and drops one trailing CR, so CRLF and LF files read alike.
std::string ReadLine(std::FILE* f) {
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == 26) {
            std::ungetc(c, f);
            break;
        }
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The text file commands are not part of the loop the benches time: [[gnu::cold]]
// has them built for size in this file built for speed (qv_speed_critical).
[[gnu::cold]] void ReadFromTextFileCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    std::string path = run.AsPath(1);
    const std::string lineVar = run.ResultAsWritten(2);
    const std::string endVar = run.Param(3).empty() ? std::string() : run.ResultAsWritten(3);
    const bool readAll = path.compare(0, kReadAllPrefix.size(), kReadAllPrefix) == 0;
    if (readAll) path.erase(0, kReadAllPrefix.size());

    auto& open = run.TextFile();
    // A different path closes the old file and opens the new one from its first line; if opening
    // fails, only the end variable is set, to "TRUE".
    if (!open.file || !SamePath(open.path, path)) {
        run.CloseTextFile();
        open.file = std::fopen(path.c_str(), "rb");
        if (!open.file) {
            if (!endVar.empty()) run.SetResult(endVar, "TRUE");
            return;
        }
        open.path = path;
    }
    if (!AtEnd(open.file)) {
        std::string text = ReadLine(open.file);
        while (readAll && !AtEnd(open.file)) text.append("$NEWLINE$").append(ReadLine(open.file));
        run.SetResult(lineVar, text);
    }
    const bool atEnd = AtEnd(open.file);
    // Closing at the end makes the next read of this path reopen it at line one.
    if (atEnd) run.CloseTextFile();
    if (!endVar.empty()) run.SetResult(endVar, BoolToText(atEnd));
}

void MakeWritable(const std::string& path) {
#ifdef _WIN32
    _chmod(path.c_str(), _S_IREAD | _S_IWRITE);
#else
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), st.st_mode | S_IWUSR);
#endif
}

[[gnu::cold]] void WriteToTextFileCommand(TScriptRun& run) {
    TRedirectionScope redirection;
    const std::string path = run.AsPath(1);
    const std::string text = run.Expanded(2);
    // Closing the open read handle makes a later read start again from the rewritten file's first
    // line.
    if (run.TextFile().file && SamePath(run.TextFile().path, path)) run.CloseTextFile();

    std::vector<std::string> lines;
    // A missing file starts as no lines; every line is written back ending in CRLF.
    if (auto old = ReadWholeFile(path)) lines = SplitLines(*old);
    if (TextToBool(run.Expanded(3)))
        lines.insert(lines.begin(), text);
    else
        lines.push_back(text);
    MakeWritable(path);
    std::string all;
    for (const auto& line : lines) all.append(line).append("\r\n");
    WriteWholeFile(path, all);
}

}  // namespace

void RegisterDataCommands(TDispatchTable& table) {
    table.Register("Set Variable", SetVariableCommand);
    table.Register("Read from Text File", ReadFromTextFileCommand);
    table.Register("Write to Text File", WriteToTextFileCommand);
    RegisterStringCommands(table);
}

}  // namespace qv
