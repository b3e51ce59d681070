// qvpack: makes a setup folder: SETUP.exe (the engine stub followed by the script
// image), vro.lib beside it, and SETUP.res, a 7-Zip archive of the resources.
// An engine message file (qvscript --messages) is appended to vro.lib, where
// the engine looks for it at start-up.
//   qvpack --stub quorvane.exe --image setup.img [--vrolib vro.lib] [--resources DIR]
//   [--messages FILE] -o OUT/setup.exe
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FileIO.h"
#include "Packager.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A 7-Zip archive with no entries: the signature header alone.
const unsigned char kEmptyArchive[32] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C,
                                         0x00, 0x04, 0x8D, 0x9B, 0xD5, 0x0F};

// The resource archive, made with 7zz from every file below the folder; with
// no folder, an archive without entries.
void MakeResourceArchive(const std::string& folder, const fs::path& archive) {
    fs::remove(archive);
    if (folder.empty()) {
        qv::WriteFileBytes(
            archive.string(),
            std::string(reinterpret_cast<const char*>(kEmptyArchive), sizeof kEmptyArchive));
        return;
    }
    const std::string command = "cd " + Quote(folder) + " && 7zz a -t7z -bso0 -bsp0 -snl " +
                                Quote(fs::absolute(archive).string()) + " . </dev/null";
    if (std::system(command.c_str()) != 0 || !fs::exists(archive))
        throw std::runtime_error("7zz could not make " + archive.string());
}

}  // namespace

int main(int argc, char** argv) {
    std::string stub, image, output, vrolib, resources, messages;
    bool usage = argc % 2 == 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--stub")
            stub = argv[i + 1];
        else if (flag == "--image")
            image = argv[i + 1];
        else if (flag == "-o")
            output = argv[i + 1];
        else if (flag == "--vrolib")
            vrolib = argv[i + 1];
        else if (flag == "--resources")
            resources = argv[i + 1];
        else if (flag == "--messages")
            messages = argv[i + 1];
        else
            usage = true;
    }
    if (usage || stub.empty() || image.empty() || output.empty()) {
        std::fprintf(stderr,
                     "usage: qvpack --stub ENGINE.exe --image IMAGE [--vrolib vro.lib] "
                     "[--resources DIR] [--messages FILE] -o SETUP.exe\n");
        return 2;
    }
    try {
        const fs::path out(output);
        const fs::path folder = out.parent_path().empty() ? fs::path(".") : out.parent_path();
        if (vrolib.empty()) vrolib = (fs::path(stub).parent_path() / "vro.lib").string();
        if (!fs::exists(vrolib))
            throw std::runtime_error("no archive library at " + vrolib + " (use --vrolib)");
        if (!resources.empty() && !fs::is_directory(resources))
            throw std::runtime_error("no resource folder " + resources);
        qv::WriteFileBytes(
            output, qv::AttachImageToStub(qv::ReadFileBytes(stub), qv::ReadFileBytes(image)));
        qv::WriteFileBytes((folder / "vro.lib").string(),
                           qv::AttachOverlay(qv::ReadFileBytes(vrolib),
                                             messages.empty() ? "" : qv::ReadFileBytes(messages)));
        MakeResourceArchive(resources, folder / (out.stem().string() + ".res"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvpack: %s\n", e.what());
        return 1;
    }
    return 0;
}
