// qvform: the form compiler. Turns a text form into a dialog file and shows a
// dialog file as text.
//   qvform compile FORM.txt -o DIALOG.dfm
//   qvform text DIALOG.dfm [-o FORM.txt]
#include <cstring>
#include <string>

#include "DialogClasses.h"
#include "FileIO.h"
#include "FormStream.h"
#include "FormText.h"
#include "ToolCli.h"
#include "ToolError.h"

namespace {

const qv::ToolInfo kTool = {
    "qvform", "qvform compile FORM.txt -o DIALOG.dfm\nqvform text DIALOG.dfm [-o FORM.txt]",
    "\nThe form compiler (docs/forms.md).\n"
    "  compile   turns a text form into a dialog file; a form that uses a component\n"
    "            class the dialog host does not register is refused\n"
    "  text      prints a dialog file as a text form (or writes it with -o)\n"
    "  --help, --version\n"
    "\n"
    "Errors read \"qvform: FILE:LINE: message\", lines counted from 1.\n"
    "Exit codes: 0 done, 1 a fault in the input, 2 wrong command line.\n"};

// A dialog may use only the registered component classes: the engine refuses others.
bool CheckClasses(const qv::forms::FormObject& root, const std::string& source) {
    // Every unknown class gets its own diagnostic before the result is decided, so all of them are
    // reported in one run.
    auto unknown = qv::forms::UnknownDialogClasses(root);
    for (const auto& name : unknown)
        qv::PrintDiagnostic(kTool, qv::FormatLocated(source, 0,
                                                     "class '" + qv::CutForMessage(name) +
                                                         "' is not a dialog component class"));
    // True only when the form uses no unregistered class.
    return unknown.empty();
}

int Compile(const std::string& input, const std::string& output) {
    // The class check runs before the write, so a refused form produces no dialog file from this
    // function.
    auto root = qv::forms::ParseFormText(qv::ReadTextFile(input), input);
    // When the check fails, the diagnostics have already been printed by CheckClasses.
    if (!CheckClasses(root, input)) return qv::kToolFailed;
    qv::WriteFileBytes(output, qv::forms::WriteDialogFile(root));
    return qv::kToolOk;
}

int Text(const std::string& input, const std::string& output) {
    const std::string bytes = qv::ReadFileBytes(input);
    qv::forms::DialogFile file;
    try {
        // A failure inside ReadDialogFile is rethrown as a ToolError that names the input path, so
        // the message carries the file name.
        file = qv::forms::ReadDialogFile(bytes);
    } catch (const std::exception& e) {
        throw qv::ToolError(input, e.what());
    }
    const std::string text = qv::forms::WriteFormText(file.root);
    // Without -o the text goes to stdout.
    if (output.empty())
        qv::WriteStdout(text);
    else
        qv::WriteFileBytes(output, text);
    // The text is written even when classes are unknown; the check then only turns the exit code
    // into kToolFailed.
    return CheckClasses(file.root, input) ? qv::kToolOk : qv::kToolFailed;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto done = qv::StandardOption(kTool, argc, argv)) return *done;
    if (argc < 2) return qv::UsageError(kTool, "no command given");
    const std::string command = argv[1];
    if (command != "compile" && command != "text")
        return qv::UsageError(kTool, "unknown command " + command);
    std::string input, output;
    // A "-o" with nothing after it falls through to the option test and is reported as unknown
    // option "-o". A lone "-" is taken as the input. A later "-o" replaces an earlier one.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return qv::UsageError(kTool, std::string("unknown option ") + argv[i]);
        else if (input.empty())
            input = argv[i];
        else
            return qv::UsageError(kTool, "one input file only");
    }
    if (input.empty()) return qv::UsageError(kTool, "no input file given");
    // "text" may run without -o, but "compile" needs a target.
    if (command == "compile" && output.empty())
        return qv::UsageError(kTool, "no dialog file given (-o DIALOG.dfm)");
    return qv::RunTool(
        kTool, [&] { return command == "compile" ? Compile(input, output) : Text(input, output); });
}
