// qvscript: compiles a setup script source into a script image, then checks its
// blocks, labels and variables as the engine will before it runs.
//   qvscript [--no-check] SOURCE -o IMAGE
// Files named by "@files" lines are listed in IMAGE.files for qvpack --files.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "DataFolder.h"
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
        // Files named by "@files" lines: manifest groups, and the list qvpack lays out.
        const auto shipped =
            qv::ResolveShippedFiles(result.files, std::filesystem::absolute(source).parent_path(),
                                    result.image.NativeFileManifest);
        qv::WriteFileBytes(output, qv::WriteScriptImage(result.image));
        const std::string list = output + ".files";
        if (!shipped.empty())
            qv::WriteDataFileList(list, shipped);
        else
            std::filesystem::remove(list);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvscript: %s\n", e.what());
        return 1;
    }
    return 0;
}
