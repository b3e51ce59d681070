// Fuzzes the script-image loader with arbitrary bytes, and what runs on an image
// that loads: the engine's block check, qvdump's text and the writer. A loaded
// image writes to bytes that load back to the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "BlockCompiler.h"
#include "ConvertError.h"
#include "ImageDump.h"
#include "ScriptImage.h"
#include "ScriptImageWriter.h"
#include "ScriptLint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qv::TScriptImage image;
    try {
        image = qv::LoadScriptImage(bytes);
    } catch (const qv::EScriptImage&) {
        return 0;
    } catch (const qv::ECommandHeader&) {
        return 0;
    }
    qv::TVariableManager store;
    qv::ScriptVariables vars(store);
    std::vector<std::string> labels, states;
    try {
        qv::CompileScript(image, vars, labels, states);
    } catch (const qv::EConvertError&) {  // an expression operand beyond 32 bits
    }
    qv::ScriptWarnings(image);
    qv::DumpScriptImage(image);
    std::string written;
    try {
        written = qv::WriteScriptImage(image);
    } catch (const std::invalid_argument&) {  // a value the writer cannot store ("$" lines)
        return 0;
    }
    if (qv::WriteScriptImage(qv::LoadScriptImage(written)) != written) std::abort();
    return 0;
}
