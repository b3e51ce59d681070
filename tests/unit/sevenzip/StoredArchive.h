// A writer of small stored (Copy) archives with any entry names, for the
// names that 7zz would not write. Portable: used by host and Windows tests.
#pragma once

#include <string>
#include <vector>

namespace qv::sevenzip::test {

struct StoredItem {
    std::u16string name;
    std::string data;
};
// The items in one Copy folder, headers uncompressed.
std::string MakeStoredArchive(const std::vector<StoredItem>& items);

}  // namespace qv::sevenzip::test
