// libFuzzer target for the dialog-file reader. Whatever the input, the reader
// either refuses it with EFormError or returns a tree that the binary writer
// and the text form both give back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FormStream.h"
#include "FormText.h"

using namespace qv::forms;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DialogFile file;
    try {
        file = ReadDialogFile(bytes);
    } catch (const EFormError&) {
        return 0;
    }
    if (!(ReadDialogFile(WriteDialogFile(file.root)).root == file.root)) std::abort();
    if (!(ParseFormText(WriteFormText(file.root)) == file.root)) std::abort();
    return 0;
}
