// libFuzzer target for the text form parser: any text it accepts is a tree that
// compiles to a dialog file that reads back equal, and whose own text parses equal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FormStream.h"
#include "FormText.h"

using namespace qv::forms;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    FormObject root;
    try {
        root = ParseFormText(text);
    } catch (const EFormError&) {
        return 0;
    }
    if (!(ReadDialogFile(WriteDialogFile(root)).root == root)) std::abort();
    if (!(ParseFormText(WriteFormText(root)) == root)) std::abort();
    return 0;
}
