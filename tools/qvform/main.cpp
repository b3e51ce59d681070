// qvform: the form compiler. Turns a text form into a dialog file and shows a
// dialog file as text.
//   qvform compile FORM.txt -o DIALOG.dfm
//   qvform text DIALOG.dfm [-o FORM.txt]
#include <cstdio>
#include <cstring>
#include <string>

#include "DialogClasses.h"
#include "FileIO.h"
#include "FormStream.h"
#include "FormText.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qvform compile FORM.txt -o DIALOG.dfm\n"
                 "       qvform text DIALOG.dfm [-o FORM.txt]\n");
    return 2;
}

// A dialog may use only the registered component classes: the engine refuses others.
bool CheckClasses(const qv::forms::FormObject& root, const std::string& source) {
    auto unknown = qv::forms::UnknownDialogClasses(root);
    for (const auto& name : unknown)
        std::fprintf(stderr, "%s: class '%s' is not a dialog component class\n", source.c_str(),
                     name.c_str());
    return unknown.empty();
}

int Compile(const std::string& input, const std::string& output) {
    auto root = qv::forms::ParseFormText(qv::ReadFileBytes(input), input);
    if (!CheckClasses(root, input)) return 1;
    qv::WriteFileBytes(output, qv::forms::WriteDialogFile(root));
    return 0;
}

int Text(const std::string& input, const std::string& output) {
    auto file = qv::forms::ReadDialogFile(qv::ReadFileBytes(input));
    std::string text = qv::forms::WriteFormText(file.root);
    if (output.empty())
        std::fwrite(text.data(), 1, text.size(), stdout);
    else
        qv::WriteFileBytes(output, text);
    return CheckClasses(file.root, input) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1], input, output;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (input.empty())
            input = argv[i];
        else
            return Usage();
    }
    if (input.empty()) return Usage();
    try {
        if (command == "compile" && !output.empty()) return Compile(input, output);
        if (command == "text") return Text(input, output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvform: %s\n", e.what());
        return 1;
    }
    return Usage();
}
