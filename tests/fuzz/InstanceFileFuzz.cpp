// Fuzzes the reader of instance.dat (the identity file beside the engine and in
// every engine cache) with arbitrary bytes. What it accepts names folders and
// registry keys, so every accepted identity is checked against the rules, and
// it writes back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "InstanceData.h"
#include "TextUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto identity = qv::ParseInstanceFile(text);
    if (!identity) return 0;
    const std::string& title = identity->title;
    if (!qv::IsGuid(identity->productCode) || !qv::IsGuid(identity->revisionCode) ||
        title.empty() || title == "." || title == ".." ||
        title.find_first_of("\\/\r\n") != std::string::npos)
        std::abort();
    const auto again = qv::ParseInstanceFile(qv::InstanceFileText(*identity));
    if (!again || again->productCode != identity->productCode ||
        again->revisionCode != identity->revisionCode || again->title != title)
        std::abort();
    return 0;
}
