// qvscript: compiles a setup script source into a script image, then checks its
// blocks, labels and variables as the engine will before it runs.
//   qvscript [--no-check] SOURCE -o IMAGE
#include <cstring>
#include <string>

#include "FileIO.h"
#include "ScriptCompiler.h"
#include "ScriptImageWriter.h"
#include "ToolCli.h"

namespace {

const qv::ToolInfo kTool = {
    "qvscript", "qvscript [--no-check] SOURCE.qvs -o IMAGE",
    "\nCompiles a setup script source (docs/script-source.md) into a script image,\n"
    "then checks it as the engine does before its first command.\n"
    "\n"
    "  -o IMAGE      the script image to write (nothing is written on an error)\n"
    "  --no-check    skip the engine's block check\n"
    "  --help        this text\n"
    "  --version     the tool's version\n"
    "\n"
    "Errors and warnings read \"qvscript: FILE:LINE: message\", lines counted from 1.\n"
    "Exit codes: 0 compiled (warnings allowed), 1 errors, 2 wrong command line.\n"};

}  // namespace

int main(int argc, char** argv) {
    if (auto done = qv::StandardOption(kTool, argc, argv)) return *done;
    std::string source, output;
    bool check = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--no-check") == 0)
            check = false;
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return qv::UsageError(kTool, std::string("unknown option ") + argv[i]);
        else if (source.empty())
            source = argv[i];
        else
            return qv::UsageError(kTool, "one source file only");
    }
    if (source.empty()) return qv::UsageError(kTool, "no source file given");
    if (output.empty()) return qv::UsageError(kTool, "no image file given (-o IMAGE)");
    return qv::RunTool(kTool, [&] {
        auto result = qv::CompileScriptSource(qv::ReadTextFile(source), source);
        for (const auto& e : result.errors) qv::PrintDiagnostic(kTool, e);
        if (!result.ok()) return qv::kToolFailed;
        if (check) {
            const qv::ScriptCheck checked = qv::CheckCompiledScript(result.image, source);
            for (const auto& w : checked.warnings) qv::PrintDiagnostic(kTool, w);
            if (!checked.error.empty()) {
                qv::PrintDiagnostic(kTool, checked.error);
                return qv::kToolFailed;
            }
        }
        qv::WriteFileBytes(output, qv::WriteScriptImage(result.image));
        return qv::kToolOk;
    });
}
