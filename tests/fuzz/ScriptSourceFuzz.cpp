// Fuzzes the script compiler of qvscript: the source parser, the block check and
// the warnings, with arbitrary bytes. A source the compiler accepts must give an
// image that can be written and that loads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ConvertError.h"
#include "ScriptCompiler.h"
#include "ScriptImage.h"
#include "ScriptImageWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qv::CompileResult r = qv::CompileScriptSource(text, "fuzz.qvs");
    if (!r.ok()) return 0;
    try {
        qv::CheckCompiledScript(r.image, "fuzz.qvs");
    } catch (const qv::EConvertError&) {  // an expression operand beyond 32 bits, as in the engine
    }
    const std::string bytes = qv::WriteScriptImage(r.image);
    if (qv::WriteScriptImage(qv::LoadScriptImage(bytes)) != bytes) std::abort();
    return 0;
}
