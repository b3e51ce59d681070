// qvscript: compiles a setup script source into a script image, then checks its
// blocks, labels and variables as the engine will before it runs. A script with
// translations also gets its translation files (into the folder that becomes the
// resource archive) and its engine message file (for qvpack --messages).
//   qvscript [--no-check] SOURCE -o IMAGE [--translations DIR] [--messages FILE]
//   qvscript new DIR   (a starter project from the stock files beside the tool)
// Files named by "@files" lines are listed in IMAGE.files for qvpack --files.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "DataFolder.h"
#include "FileIO.h"
#include "NativeProgress.h"
#include "ScriptCompiler.h"
#include "ScriptImageWriter.h"
#include "StarterProject.h"
#include "ToolCli.h"
#include "TranslationWriter.h"

namespace {

const qv::ToolInfo kTool = {
    "qvscript",
    "qvscript [--no-check] SOURCE.qvs -o IMAGE [--translations DIR] [--messages FILE]\n"
    "qvscript new DIR",
    "\nCompiles a setup script source (docs/script-source.md) into a script image,\n"
    "then checks it as the engine does before its first command.\n"
    "\n"
    "  new DIR       writes a starter project into DIR (new or empty): setup.qvs\n"
    "                (the stock script with a product code of its own), the stock\n"
    "                wizard pages (pages/ as text forms, res/ compiled with a sample\n"
    "                license) and a sample product (product/); see docs/first-setup.md\n"
    "  -o IMAGE      the script image to write (nothing is written on an error;\n"
    "                its folder is made when missing);\n"
    "                the files that \"@files\" lines name are listed in IMAGE.files\n"
    "  --no-check    skip the engine's block check\n"
    "  --translations DIR  write the translation files of [Translation ...] sections\n"
    "                into DIR, the folder that becomes the resource archive\n"
    "  --messages FILE     write the engine messages of [Messages ...] sections\n"
    "                (docs/translations.md; qvpack --messages ships them)\n"
    "  --help        this text\n"
    "  --version     the tool's version\n"
    "\n"
    "Errors and warnings read \"qvscript: FILE:LINE: message\", lines counted from 1.\n"
    "Exit codes: 0 compiled (warnings allowed), 1 errors, 2 wrong command line.\n"};

// Writes the translation files; false (with the errors printed) when the
// translation sections are wrong or a file is asked for that would stay empty.
bool WriteTranslations(const qv::CompileResult& result, const std::string& source,
                       const std::string& folder, const std::string& messages) {
    const qv::TTranslationFiles files =
        qv::BuildTranslationFiles(result.image, result.translations, source);
    for (const auto& e : files.errors) qv::PrintDiagnostic(kTool, e);
    if (!files.ok()) return false;
    if (!files.resources.empty() && folder.empty())
        qv::PrintDiagnostic(kTool, source +
                                       ": warning: the script has translations; "
                                       "--translations DIR writes their files");
    if (!files.messageFile.empty() && messages.empty())
        qv::PrintDiagnostic(kTool, source +
                                       ": warning: the script replaces engine messages; "
                                       "--messages FILE writes them");
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : files.resources)
            qv::WriteFileBytes((std::filesystem::path(folder) / name).string(), bytes);
    }
    if (!messages.empty()) {
        if (files.messageFile.empty()) {
            qv::PrintDiagnostic(kTool, source + ": no [Messages LANGUAGE] section for --messages");
            return false;
        }
        qv::CreateFolderOf(messages);
        qv::WriteFileBytes(messages, files.messageFile);
    }
    return true;
}

// The stock files shipped beside the tool (stock/ in its folder).
std::filesystem::path StockFolder() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path() / "stock";
}

}  // namespace

int main(int argc, char** argv) {
    if (auto done = qv::StandardOption(kTool, argc, argv)) return *done;
    if (argc >= 2 && std::strcmp(argv[1], "new") == 0) {
        if (argc != 3) return qv::UsageError(kTool, "new takes one folder");
        return qv::RunTool(kTool, [&] {
            qv::WriteStarterProject(StockFolder(), argv[2], qv::FreshProductCode());
            std::printf("qvscript: a new setup project in %s; docs/first-setup.md builds it\n",
                        argv[2]);
            return qv::kToolOk;
        });
    }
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
        if (!WriteTranslations(result, source, translations, messages)) return qv::kToolFailed;
        // Files named by "@files" lines: manifest groups, and the list qvpack lays out.
        const auto shipped =
            qv::ResolveShippedFiles(result.files, source,
                                    std::filesystem::absolute(source).parent_path(),
                                    result.image.NativeFileManifest, result.image.CodePage);
        qv::AddComponentSizes(result.image.ComponentSizes, shipped);
        if (!result.nativeProgressTotalGiven)
            result.image.NativeProgressTotal =
                qv::EstimatedNativeProgressTotal(result.image, shipped);
        qv::CreateFolderOf(output);
        qv::WriteFileBytes(output, qv::WriteScriptImage(result.image));
        const std::string list = output + ".files";
        if (!shipped.empty())
            qv::WriteDataFileList(list, shipped);
        else
            std::filesystem::remove(list);
        return qv::kToolOk;
    });
}
