// The texts "Edit XML File" and "Get XML File Settings" take apart: element
// paths, attribute lists, operations, line breaks for equality and backup names.
#include <gtest/gtest.h>

#include "XmlElementPath.h"

namespace qv {
namespace {

using Names = std::vector<std::string>;

// Backslashes separate names. Empty names from leading, trailing or doubled backslashes are
// dropped, while blanks, slashes and colons stay inside a name.
TEST(XmlElementPath, SplitsAtBackslashesAndSkipsEmptyNames) {
    const struct {
        const char* path;
        Names names;
    } cases[] = {
        {"config\\items\\item", {"config", "items", "item"}},
        {"config", {"config"}},
        {"\\config\\\\app\\name\\", {"config", "app", "name"}},
        {"a b\\c", {"a b", "c"}},
        {"a/b", {"a/b"}},
        {"ns:item\\x", {"ns:item", "x"}},
        {"", {}},
        {"\\\\\\", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SplitElementPath(c.path), c.names);
    }
}

// The list is split as comma text into items, and each item again into a name and a value. Fields
// past the second are dropped, a missing value is empty, a blank splits like a comma, and dollar
// references are not expanded.
TEST(XmlElementPath, AttributeItemsAreCommaTextsOfNameAndValue) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* list;
        Pairs attributes;
    } cases[] = {
        {"", {}},
        {"\"id,7\"", {{"id", "7"}}},
        {"\"id,7\",\"name,\"\"a b\"\"\"", {{"id", "7"}, {"name", "a b"}}},
        {"\"id 7\"", {{"id", "7"}}},
        {"id,7", {{"id", ""}, {"7", ""}}},
        {"id", {{"id", ""}}},
        {"\"a,b,c\"", {{"a", "b"}}},
        {"\"path,$DIR$x\"", {{"path", "$DIR$x"}}},
        {"\"\"", {{"", ""}}},
        {"\"v,\"\"\"\"\"\"\"", {{"v", "\""}}},
    };
    // Trace of the last case: the quoted outer item holds v, a comma and three quotes; splitting
    // that again reads an unclosed quoted field whose doubled quote gives one quote.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Pairs got;
        for (const TXmlAttributeItem& a : SplitAttributeList(c.list))
            got.emplace_back(a.name, a.value);
        EXPECT_EQ(got, c.attributes);
    }
}

// Only 1 to 4 select a specific operation. Any other number, including 0, negatives and values
// beyond 32 bits, means create or update.
TEST(XmlElementPath, OperationsOutsideOneToFourCreateOrUpdate) {
    EXPECT_EQ(XmlEditOperation(1), TXmlEditOperation::Modify);
    EXPECT_EQ(XmlEditOperation(2), TXmlEditOperation::Add);
    EXPECT_EQ(XmlEditOperation(3), TXmlEditOperation::Delete);
    EXPECT_EQ(XmlEditOperation(4), TXmlEditOperation::RemoveAttributes);
    for (int64_t other : {int64_t(0), int64_t(5), int64_t(-1), int64_t(1) << 40})
        EXPECT_EQ(XmlEditOperation(other), TXmlEditOperation::CreateOrUpdate) << other;
    // Modify, Delete and RemoveAttributes apply only to elements that already exist.
    EXPECT_TRUE(OnlyExistingElements(TXmlEditOperation::Modify));
    EXPECT_TRUE(OnlyExistingElements(TXmlEditOperation::Delete));
    EXPECT_TRUE(OnlyExistingElements(TXmlEditOperation::RemoveAttributes));
    EXPECT_FALSE(OnlyExistingElements(TXmlEditOperation::Add));
    EXPECT_FALSE(OnlyExistingElements(TXmlEditOperation::CreateOrUpdate));
}

// WithCrLfBreaks turns each lone LF into CR LF, and WithLfBreaks turns each CR LF into LF. Both
// leave a lone CR alone, so "\r\n\r" keeps its final CR.
TEST(XmlElementPath, LineBreaksForEqualityAndForTheFile) {
    const struct {
        const char *text, *crlf, *lf;
    } cases[] = {
        {"a\nb", "a\r\nb", "a\nb"}, {"a\r\nb", "a\r\nb", "a\nb"}, {"\n\n", "\r\n\r\n", "\n\n"},
        {"a\rb", "a\rb", "a\rb"},   {"\r\n\r", "\r\n\r", "\n\r"}, {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WithCrLfBreaks(c.text), c.crlf);
        EXPECT_EQ(WithLfBreaks(c.text), c.lf);
        // What goes into the file compares equal to the script's text again.
        EXPECT_EQ(WithCrLfBreaks(WithLfBreaks(c.crlf)), c.crlf);
    }
}

// The decimal number follows ".backup." after one blank, without padding.
TEST(XmlElementPath, BackupCopiesAreNumberedAfterABlank) {
    EXPECT_EQ(BackupCopyName("C:\\App\\settings.xml", 0), "C:\\App\\settings.xml.backup. 0");
    EXPECT_EQ(BackupCopyName("s.xml", 12), "s.xml.backup. 12");
}

}  // namespace
}  // namespace qv
