/*
 * Checks how TreeItemsOf turns indented text lines into tree nodes with a depth level. Outline
 * flattens the nodes into one string so that a whole tree compares in a single assertion. The
 * second test writes a tree in the form text and sends it through ParseFormText, WriteDialogFile,
 * ReadDialogFile and BuildDialogLayout, then checks that the control's lines still give the same
 * nesting.
 */
#include "TreeItems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogLayout.h"
#include "FormStream.h"
#include "FormText.h"

namespace qv::forms {
namespace {

// A tree's nodes as "level:text" items, joined by "|".
std::string Outline(const std::vector<TreeItem>& items) {
    // The separator is added only between items, so no items give an empty string.
    std::string out;
    for (const TreeItem& i : items)
        out += (out.empty() ? "" : "|") + std::to_string(i.level) + ":" + i.text;
    return out;
}

TEST(TreeItemsTest, IndentsNestTheNodes) {
    // A deeper indent is one level down whatever its width. An indent between two known ones lands
    // on the deeper level: c at indent 2 joins b at 4, on level 1. A first line that is indented
    // still counts as level 0.
    const struct {
        const char* name;
        std::vector<std::string> lines;
        const char* outline;
    } cases[] = {
        {"flat", {"a", "b"}, "0:a|0:b"},
        {"nested", {"a", "  b", "    c", "  d", "e"}, "0:a|1:b|2:c|1:d|0:e"},
        {"any deeper indent is one level", {"a", "      b", "        c"}, "0:a|1:b|2:c"},
        {"back to an indent between two", {"a", "    b", "  c"}, "0:a|1:b|1:c"},
        {"first line indented", {"  a", "b", "  c"}, "0:a|0:b|1:c"},
        {"empty and blank lines skipped", {"a", "", "   ", "  b"}, "0:a|1:b"},
        {"spaces inside kept",
         {"Program Files", "  $TITLE$ files "},
         "0:Program Files|1:$TITLE$ files "},
        {"no lines", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outline(TreeItemsOf(c.lines)), c.outline);
    }
}

// A tree written in the text form reaches the layout through a dialog file.
TEST(TreeItemsTest, NodesTravelThroughTheDialogFile) {
    // Each item is a quoted string, so the spaces inside the quotes are the indents that
    // TreeItemsOf reads.
    const std::string text = R"(object Page: TPoolTemplate
  object Files: TTreeView
    Items.Strings = (
      '$TITLE$ files'
      '  Program'
      '    bin'
      '  Help'
      'Shared')
  end
end
)";
    const DialogFile file = ReadDialogFile(WriteDialogFile(ParseFormText(text)));
    const DialogLayout layout = BuildDialogLayout(file.root);
    ASSERT_EQ(layout.controls.size(), 1u);
    EXPECT_EQ(Outline(TreeItemsOf(layout.controls[0].lines)),
              "0:$TITLE$ files|1:Program|2:bin|1:Help|0:Shared");
}

}  // namespace
}  // namespace qv::forms
