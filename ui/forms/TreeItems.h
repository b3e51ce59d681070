// The nodes of a tree view in a dialog file: its Items.Strings, one node a line,
// the nesting given by the lines' leading spaces. A line indented further than the
// line before is a child of that line's node; a line indented like an earlier node
// is that node's next sibling (a line between two earlier indents belongs under
// the shallower one). The text is the line without its leading spaces; empty lines
// are no nodes.
#pragma once

#include <string>
#include <vector>

namespace qv::forms {

struct TreeItem {
    int level = 0;  // 0: a root node
    std::string text;
};

// The nodes in document order (a parent before its children).
std::vector<TreeItem> TreeItemsOf(const std::vector<std::string>& lines);

}  // namespace qv::forms
