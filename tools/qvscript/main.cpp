// qvscript: compiles a setup script source into a script image, then checks its
// blocks, labels and variables as the engine will before it runs.
//   qvscript [--no-check] SOURCE -o IMAGE
#include <cstdio>
#include <cstring>
#include <string>

#include "FileIO.h"
#include "ScriptCompiler.h"
#include "ScriptImageWriter.h"

int main(int argc, char** argv) {
    std::string source, output;
    bool check = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--no-check") == 0)
            check = false;
        else if (source.empty())
            source = argv[i];
        else {
            source.clear();
            break;
        }
    }
    if (source.empty() || output.empty()) {
        std::fprintf(stderr, "usage: qvscript [--no-check] SOURCE -o IMAGE\n");
        return 2;
    }
    try {
        auto result = qv::CompileScriptSource(qv::ReadFileBytes(source), source);
        for (const auto& e : result.errors) std::fprintf(stderr, "%s\n", e.c_str());
        if (!result.ok()) return 1;
        if (check) {
            const std::string invalid = qv::ValidateCompiledScript(result.image, source);
            if (!invalid.empty()) {
                std::fprintf(stderr, "%s\n", invalid.c_str());
                return 1;
            }
        }
        qv::WriteFileBytes(output, qv::WriteScriptImage(result.image));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvscript: %s\n", e.what());
        return 1;
    }
    return 0;
}
