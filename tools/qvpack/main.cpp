// qvpack: makes a setup executable from the engine stub and a script image.
//   qvpack --stub quorvane.exe --image setup.img -o setup.exe
#include <cstdio>
#include <cstring>
#include <string>

#include "FileIO.h"
#include "Packager.h"

int main(int argc, char** argv) {
    std::string stub, image, output;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--stub") == 0) stub = argv[i + 1];
        else if (std::strcmp(argv[i], "--image") == 0) image = argv[i + 1];
        else if (std::strcmp(argv[i], "-o") == 0) output = argv[i + 1];
        else { stub.clear(); break; }
    }
    if (stub.empty() || image.empty() || output.empty() || argc % 2 == 0) {
        std::fprintf(stderr, "usage: qvpack --stub ENGINE.exe --image IMAGE -o SETUP.exe\n");
        return 2;
    }
    try {
        qv::WriteFileBytes(output, qv::AttachImageToStub(qv::ReadFileBytes(stub), qv::ReadFileBytes(image)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvpack: %s\n", e.what());
        return 1;
    }
    return 0;
}
