// The version texts of "Check File Version" and the machine's browser version:
// any bytes either split into four parts, or raise the conversion error; the
// parts print back and compare consistently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ConvertError.h"
#include "FileVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::TFileVersion version;
    try {
        version = qv::ParseVersionText(text);
    } catch (const qv::EConvertError&) {
        return 0;
    }
    // A version whose parts were not negative prints in a form that reads back
    // as the same version (negative parts wrap past what a part may hold).
    for (uint32_t part : version.parts)
        if (part > 0x7FFFFFFFu) return 0;
    const qv::TFileVersion again = qv::ParseVersionText(qv::VersionText(version));
    if (again != version || version > again || again > version) std::abort();
    return 0;
}
