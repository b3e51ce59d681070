// The verbs of "Create File Type": the command line each registers, in both
// forms of the parameter.
#include <gtest/gtest.h>

#include "FileTypeVerbs.h"

namespace qv::test {
namespace {

constexpr const char* kProgram = "C:\\My App\\app.exe";

// verb=command|verb=command..., DDE fields after the command with "~".
std::string Shown(const std::vector<TFileTypeVerb>& verbs) {
    std::string text;
    for (const TFileTypeVerb& v : verbs) {
        if (!text.empty()) text += "|";
        text += v.verb + "=" + v.command;
        for (const std::string& field : v.dde) text += "~" + field;
    }
    return text;
}

TEST(FileTypeVerbsTest, EveryVerbStartsTheProgramWithTheDocument) {
    struct Case {
        const char* verbs;
        const char* shown;
    };
    const std::string app = "\"C:\\My App\\app.exe\"";
    for (const Case& c : {
             // No verbs: the document still opens.
             Case{"", "open=@ \"%1\""},
             Case{"  ", "open=@ \"%1\""},
             Case{"open", "open=@ \"%1\""},
             Case{"open, edit", "open=@ \"%1\"|edit=@ \"%1\""},
             // The comma list of comma lists, as stored images hold it.
             Case{"\"open,%1\"", "open=@ \"%1\""},
             Case{"\"open,\"\"\"\"\"\"%1\"\"\"\"\"\"\"", "open=@ \"%1\""},
             Case{"\"print,\"\"/p %1\"\"\"", "print=@ /p \"%1\""},
             Case{"\"open,,[open(\"\"%1\"\")],app,system\"", "open=@~[open(\"%1\")]~app~system"},
             // The ";" form: fields separated by commas only, blanks kept.
             Case{"open; print,/p %1", "open=@ \"%1\"|print=@ /p \"%1\""},
             Case{"print,/p %1;", "print=@ /p \"%1\""},
             Case{"edit,/e \"%1\" /new;;", "edit=@ /e \"%1\" /new"},
             Case{"view,/v=%1 /title=\"a;b %1\";", "view=@ /v=\"%1\" /title=\"a;b %1\""},
             Case{"open,,[open(\"%1\")],app,system,extra;", "open=@~[open(\"%1\")]~app~system"},
             Case{"tag,/t=\"a,b\" %1;", "tag=@ /t=\"a,b\" \"%1\""},
             // A DDE verb hands the document over itself.
             Case{"open,,[open],app;", "open=@~[open]~app"},
             Case{"; ,x; open", "open=@ \"%1\""},
         }) {
        std::string expected = c.shown;
        for (size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, app);
        EXPECT_EQ(Shown(FileTypeVerbs(c.verbs, kProgram)), expected) << c.verbs;
    }
}

TEST(FileTypeVerbsTest, OnlyADocumentOutsideQuotesIsQuoted) {
    EXPECT_EQ(QuotedDocumentArguments("%1"), "\"%1\"");
    EXPECT_EQ(QuotedDocumentArguments("\"%1\""), "\"%1\"");
    EXPECT_EQ(QuotedDocumentArguments("/a %1 /b=\"x %1\" %1"), "/a \"%1\" /b=\"x %1\" \"%1\"");
    EXPECT_EQ(QuotedDocumentArguments("%2 %*"), "%2 %*");
}

}  // namespace
}  // namespace qv::test
