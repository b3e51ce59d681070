// Fuzzes the expression evaluator, the compile-time expression check and the
// integer rule of conditions with arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mEval.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::string r = qv::EvaluateExpression(text);
        if (r != "TRUE" && r != "FALSE" && r != "ERROR") std::abort();
    } catch (const qv::EConvertError&) {
    }
    try {
        qv::IsValidExpression(text);
    } catch (const qv::EConvertError&) {
    }
    qv::ConditionInteger(text);
    try {
        qv::VersionGreater(text, "1.2.3.4");
    } catch (const qv::EConvertError&) {
    }
    return 0;
}
