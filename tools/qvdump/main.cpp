// qvdump: prints the script image of a setup executable or an image file.
//   qvdump FILE
//   qvdump --commands      (the command catalogue as a Markdown table)
#include <cstdio>
#include <string>

#include "CommandCatalog.h"
#include "FileIO.h"
#include "ImageDump.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvdump SETUP.exe|IMAGE\n       qvdump --commands\n");
        return 2;
    }
    if (std::string(argv[1]) == "--commands") {
        std::fputs(qv::CommandTableMarkdown().c_str(), stdout);
        return 0;
    }
    try {
        const auto image = qv::LoadScriptImage(qv::ImageBytesOfFile(qv::ReadFileBytes(argv[1])));
        std::fputs(qv::DumpScriptImage(image).c_str(), stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvdump: %s\n", e.what());
        return 1;
    }
    return 0;
}
