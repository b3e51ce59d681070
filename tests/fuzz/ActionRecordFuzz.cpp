// Fuzzes the reading back of queued action records: the first line names the
// action, the rest is the record's comma text. A record that is read must give
// back the same fields from its own comma text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "NativeActionTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t line = input.find('\n');
    const std::string_view action = input.substr(0, line);
    const std::string_view text =
        line == std::string_view::npos ? std::string_view() : input.substr(line + 1);
    const std::optional<qv::TActionRecord> record = qv::ReadActionRecord(action, text);
    if (!record) return 0;
    const std::optional<qv::TActionRecord> again =
        qv::ReadActionRecord(action, qv::RecordText(*record));
    if (!again || qv::RecordFields(*again) != qv::RecordFields(*record)) std::abort();
    return 0;
}
