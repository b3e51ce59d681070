// Fuzzes the reader of the stored pin list (the .lnk file in the engine cache)
// and the unpinning step that walks it, with arbitrary bytes. A list read back
// writes to a file that reads the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "InstanceData.h"
#include "PinList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::TPinLists lists;
    lists.stored = qv::ParsePinList(text);
    const std::vector<std::string> log = qv::PinningStepLog(false, lists);
    if (log.size() < 2 || log.size() > lists.stored.size() + 2) std::abort();
    if (qv::ParsePinList(qv::ListFileText(lists.stored)) != lists.stored) std::abort();
    return 0;
}
