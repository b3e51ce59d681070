// The engine's command line: switches, valued switches, NAME=value overrides and
// the command line tail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct TCommandLine {
    bool silent = false;                 // /s, -s, /qn, -qn
    bool update = false;                 // /update, -update, /updatesetup, -updatesetup
    std::string logPath;                 // /l= or -l=
    std::string policyPath;              // /g=
    std::string packagePath;             // /m=
    std::string installedCopy;           // /p= or -p=
    std::vector<std::string> overrides;  // upper-cased name, value, ...
    std::string tail;                    // the raw command line without the program path
};

// args are argv[1..]; raw is the process's raw command line.
TCommandLine ParseCommandLine(const std::vector<std::string>& args, std::string_view raw);
std::string CommandLineTail(std::string_view raw);

}  // namespace qv
