/*
 * Turns indented lines into leveled tree nodes, using a stack of the open nodes' indents to find
 * each line's depth.
 */
#include "TreeItems.h"

namespace qv::forms {

std::vector<TreeItem> TreeItemsOf(const std::vector<std::string>& lines) {
    std::vector<TreeItem> items;
    std::vector<size_t> indents;  // of the open nodes, from the root down
    for (const std::string& line : lines) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        while (!indents.empty() && indents.back() >= indent) indents.pop_back();
        items.push_back({static_cast<int>(indents.size()), line.substr(indent)});
        indents.push_back(indent);
    }
    return items;
}

}  // namespace qv::forms
