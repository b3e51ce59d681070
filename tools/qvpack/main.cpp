// qvpack: makes a setup folder: SETUP.exe (the engine stub followed by the script
// image), vro.lib beside it, and SETUP.res, a 7-Zip archive of the resources.
// An engine message file (qvscript --messages) is appended to vro.lib, where
// the engine looks for it at start-up.
//   qvpack --stub quorvane.exe --image setup.img [--vrolib vro.lib] [--resources DIR]
//          [--files setup.img.files] [--messages FILE] -o OUT/setup.exe
// With --files, the product files that qvscript listed go to OUT/data/.
#include <filesystem>
#include <map>
#include <string>

#include "DataFolder.h"
#include "ExternalNames.h"
#include "FileIO.h"
#include "Packager.h"
#include "PeImage.h"
#include "ScriptImage.h"
#include "ToolCli.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

const qv::ToolInfo kTool = {
    "qvpack",
    "qvpack --stub ENGINE.exe --image IMAGE [--vrolib vro.lib] [--resources DIR] "
    "[--files IMAGE.files] [--messages FILE] -o SETUP.exe",
    "\nMakes a setup folder, the folder of SETUP.exe (created when missing):\n"
    "  SETUP.exe    the engine followed by the script image\n"
    "  vro.lib      the archive library (by default the one beside the engine)\n"
    "  SETUP.res    a 7-Zip archive of every file below DIR (made with 7zz; an\n"
    "               archive without entries when --resources is not given)\n"
    "  data\\        the product files that IMAGE.files lists (with --files), and\n"
    "               the data folder marker, a file named by the product code\n"
    "\n"
    "  --stub ENGINE.exe   the engine, quorvane.exe of the win32 build\n"
    "  --image IMAGE       a script image that qvscript wrote\n"
    "  --vrolib vro.lib    the archive library to copy\n"
    "  --resources DIR     the files the setup extracts into its support folder\n"
    "  --files LIST        the product files of \"@files\" lines, listed by qvscript\n"
    "  --messages FILE     engine messages (qvscript --messages), appended to vro.lib\n"
    "  -o SETUP.exe        the setup to write\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: 0 made, 1 a wrong input (named in the message), 2 wrong command line.\n"};

// Each field holds the value of its flag; an empty field means the flag was not given.
struct Options {
    std::string stub, image, output, vrolib, resources, files, messages;
};

void CheckStub(const std::string& path, const std::string& bytes) {
    // The stub is refused when PeStubSize finds no executable, or when the size it reports is
    // larger than the file holds.
    const auto size = qv::PeStubSize(bytes);
    if (!size || *size > bytes.size())
        throw qv::ToolError(path, "--stub is not a PE executable (give the engine, quorvane.exe)");
}

void CheckImage(const std::string& path, const std::string& bytes) {
    if (bytes.empty()) throw qv::ToolError(path, "--image is empty, not a script image");
    // A file that reads as an executable is refused before the parse, so a whole setup given as
    // --image gets its own message.
    if (qv::PeStubSize(bytes))
        throw qv::ToolError(path,
                            "--image is an executable, not a script image (qvdump shows the "
                            "image of a setup)");
    try {
        // The image is parsed only to validate it; the result is dropped, and any parse error's
        // text is appended to the message.
        qv::LoadScriptImage(bytes);
    } catch (const std::exception& e) {
        throw qv::ToolError(path, std::string("--image is not a script image (qvscript SOURCE -o "
                                              "IMAGE makes one): ") +
                                      e.what());
    }
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // The error_code overload turns any failure, such as a library that does not exist yet, into
    // "not the same file", so the copy goes ahead.
    return fs::equivalent(a, b, ec);
}

int Pack(Options o) {
    // The stub, image, library, resources folder and data file list are all checked before the
    // first write.
    const std::string stub = qv::ReadFileBytes(o.stub);
    CheckStub(o.stub, stub);
    const std::string image = qv::ReadFileBytes(o.image);
    CheckImage(o.image, image);
    if (o.vrolib.empty())
        o.vrolib = (fs::path(o.stub).parent_path() / qv::filename::kArchiveLibrary).string();
    if (!fs::is_regular_file(o.vrolib))
        throw qv::ToolError(o.vrolib, "no archive library here (give one with --vrolib)");
    if (!o.resources.empty() && !fs::is_directory(o.resources))
        throw qv::ToolError(o.resources, "--resources is not a folder");

    // The data file list is read (and each data path checked) before anything is written.
    const std::vector<qv::DataFile> files =
        o.files.empty() ? std::vector<qv::DataFile>() : qv::ReadDataFileList(o.files);

    const fs::path out(o.output);
    // "-o setup.exe" has no parent, so "." is used and every output lands in the current folder.
    const fs::path folder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
    fs::create_directories(folder);
    qv::WriteFileBytes(o.output, qv::AttachImageToStub(stub, image));
    const fs::path library = folder / qv::filename::kArchiveLibrary;
    if (!o.messages.empty()) {
        // With --messages, the library is rewritten from the bytes of --vrolib plus the overlay.
        // Those bytes are read in full before the write, so this also works when --vrolib is the
        // target library itself.
        const std::string messages = qv::ReadFileBytes(o.messages);
        qv::WriteFileBytes(library.string(),
                           qv::AttachOverlay(qv::ReadFileBytes(o.vrolib), messages));
    } else if (!SameFile(o.vrolib, library)) {  // -o may point into the engine's own folder
        fs::copy_file(o.vrolib, library, fs::copy_options::overwrite_existing);
    }
    // The archive is named from the -o stem, so out/setup.exe gives out/setup.res. It is made even
    // without --resources.
    qv::MakeResourceArchive(o.resources, folder / (out.stem().string() + ".res"));
    if (!o.files.empty())
        qv::LayOutDataFolder(files, folder, qv::LoadScriptImage(image).ProductCode);
    return qv::kToolOk;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto done = qv::StandardOption(kTool, argc, argv)) return *done;
    Options o;
    const std::map<std::string, std::string*> flags = {
        {"--stub", &o.stub},        {"--image", &o.image},         {"-o", &o.output},
        {"--vrolib", &o.vrolib},    {"--resources", &o.resources}, {"--files", &o.files},
        {"--messages", &o.messages}};
    // Every argument must be a known flag followed by its value. A repeated flag keeps its last
    // value.
    for (int i = 1; i < argc; ++i) {
        const auto it = flags.find(argv[i]);
        if (it == flags.end())
            return qv::UsageError(kTool, std::string("unknown argument ") + argv[i]);
        if (i + 1 >= argc) return qv::UsageError(kTool, std::string(argv[i]) + " needs a value");
        *it->second = argv[++i];
    }
    // Only --stub, --image and -o are required; the other flags have defaults or are skipped in
    // Pack.
    if (o.stub.empty()) return qv::UsageError(kTool, "no engine given (--stub)");
    if (o.image.empty()) return qv::UsageError(kTool, "no script image given (--image)");
    if (o.output.empty()) return qv::UsageError(kTool, "no setup given (-o)");
    return qv::RunTool(kTool, [&] { return Pack(o); });
}
