// qvscript: compiles a setup script source into a script image, then checks its
// blocks, labels and variables as the engine will before it runs. A script with
// translations also gets its translation files (into the folder that becomes the
// resource archive) and its engine message file (for qvpack --messages).
//   qvscript [--no-check] SOURCE -o IMAGE [--translations DIR] [--messages FILE]
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "FileIO.h"
#include "ScriptCompiler.h"
#include "ScriptImageWriter.h"
#include "TranslationWriter.h"

namespace {

// Writes the translation files; false (with the errors printed) when the
// translation sections are wrong or a file is asked for that would stay empty.
bool WriteTranslations(const qv::CompileResult& result, const std::string& source,
                       const std::string& folder, const std::string& messages) {
    const qv::TTranslationFiles files =
        qv::BuildTranslationFiles(result.image, result.translations, source);
    for (const auto& e : files.errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!files.ok()) return false;
    if (!files.resources.empty() && folder.empty())
        std::fprintf(stderr,
                     "qvscript: warning: %s has translations; --translations DIR writes "
                     "their files\n",
                     source.c_str());
    if (!files.messageFile.empty() && messages.empty())
        std::fprintf(stderr,
                     "qvscript: warning: %s replaces engine messages; --messages FILE "
                     "writes them\n",
                     source.c_str());
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : files.resources)
            qv::WriteFileBytes((std::filesystem::path(folder) / name).string(), bytes);
    }
    if (!messages.empty()) {
        if (files.messageFile.empty()) {
            std::fprintf(stderr, "qvscript: %s has no [Messages LANGUAGE] section for %s\n",
                         source.c_str(), messages.c_str());
            return false;
        }
        qv::WriteFileBytes(messages, files.messageFile);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source, output, translations, messages;
    bool check = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "--translations") == 0 && i + 1 < argc)
            translations = argv[++i];
        else if (std::strcmp(argv[i], "--messages") == 0 && i + 1 < argc)
            messages = argv[++i];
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
        std::fprintf(stderr,
                     "usage: qvscript [--no-check] SOURCE -o IMAGE [--translations DIR] "
                     "[--messages FILE]\n");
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
        if (!WriteTranslations(result, source, translations, messages)) return 1;
        qv::WriteFileBytes(output, qv::WriteScriptImage(result.image));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvscript: %s\n", e.what());
        return 1;
    }
    return 0;
}
