// The version texts of "Check File Version" and the machine's browser version:
// any bytes either split into four parts that print back and compare
// consistently, or raise the conversion error.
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
    // The printed form reads back as the same version, and it is equal to itself.
    const qv::TFileVersion again = qv::ParseVersionText(qv::VersionText(version));
    if (again != version || version > again || again > version) std::abort();
    return 0;
}
