// qvdump: prints the script image of a setup executable or an image file.
//   qvdump FILE
//   qvdump --commands      (the command catalogue as a Markdown table)
#include <string>

#include "CommandCatalog.h"
#include "ImageDump.h"
#include "ToolCli.h"

namespace {

const qv::ToolInfo kTool = {
    "qvdump", "qvdump SETUP.exe|IMAGE\nqvdump --commands",
    "\nPrints the script image of a setup executable (or of an image file that\n"
    "qvscript wrote) as text: the product settings, then every command with its\n"
    "parameters and its source line (from 1). Text from the image is printed as it\n"
    "is stored, NUL bytes included.\n"
    "\n"
    "  --commands    every command with its parameters, as a Markdown table\n"
    "  --help        this text\n"
    "  --version     the tool's version\n"
    "\n"
    "Exit codes: 0 printed, 1 no image, a damaged image or an unreadable file,\n"
    "2 wrong command line.\n"};

}  // namespace

int main(int argc, char** argv) {
    // A filled result from StandardOption ends the run with that code; otherwise the arguments are
    // read here.
    if (auto done = qv::StandardOption(kTool, argc, argv)) return *done;
    // Exactly one argument must follow the tool name, either --commands or the file to dump.
    if (argc != 2) return qv::UsageError(kTool, argc < 2 ? "no file given" : "one file only");
    const std::string arg = argv[1];
    if (arg == "--commands")
        return qv::RunTool(kTool, [] {
            qv::WriteStdout(qv::CommandTableMarkdown());
            return qv::kToolOk;
        });
    // A lone "-" is not caught here because of the size test, so it is taken as a file name.
    if (arg.size() > 1 && arg[0] == '-') return qv::UsageError(kTool, "unknown option " + arg);
    return qv::RunTool(kTool, [&] {
        // The whole dump text is built before the first byte goes to stdout.
        qv::WriteStdout(qv::DumpScriptImage(qv::ReadImageOfFile(arg)));
        return qv::kToolOk;
    });
}
