// "Parse String", "Replace String", "Convert Case", "Extract Path" and the long
// path form, run as script commands through the interpreter.
#include <gtest/gtest.h>

#include <map>

#include "PathText.h"
#include "RunFixture.h"

namespace qv {
namespace {

using test::Cmd;
using test::ScriptRunFixture;
using test::Set;

// One Parse String case: the command's arguments in order, then the expected left and right parts.
struct ParseCase {
    const char* source;
    const char* delimiter;
    const char* mode;
    const char* trim;
    const char* ignoreCase;
    const char* left;
    const char* right;
};

TEST(ParseString, SplitsByModeDelimiterAndCount) {
    // Modes as the cases show them. Mode 0 splits at the first delimiter and mode 1 at the last.
    // Modes 2 and 3 read the delimiter as a count: mode 2 puts that many leading characters on the
    // left, and mode 3 puts that many trailing ones on the right, so "abcdef" with count "2" in
    // mode 3 gives "abcd" and "ef".
    const ParseCase cases[] = {
        {"a,b,c", ",", "0", "", "", "a", "b,c"},
        {"a,b,c", ",", "1", "", "", "a,b", "c"},
        {"abcdef", "2", "2", "", "", "ab", "cdef"},
        {"abcdef", "2", "3", "", "", "abcd", "ef"},
        {"abcdef", "0", "2", "", "", "", "abcdef"},
        {"abcdef", "6", "3", "", "", "", ""},
        {"abcdef", "10", "2", "", "", "abcdef", ""},
        // No match: mode 0 keeps all on the left, mode 1 all on the right.
        {"abc", ";", "0", "", "", "abc", ""},
        {"abc", ";", "1", "", "", "", "abc"},
        {"abc", "", "0", "", "", "abc", ""},
        // A multi-character delimiter is skipped whole; the last one may overlap.
        {"a::b::c", "::", "0", "", "", "a", "b::c"},
        {"aaaa", "aa", "1", "", "", "aa", ""},
        // The search ignores case, the parts keep it.
        {"xAy", "a", "0", "", "TRUE", "x", "y"},
        {"xAy", "a", "0", "", "FALSE", "xAy", ""},
        {" a , b ", ",", "0", "TRUE", "", "a", "b"},
        {" a , b ", ",", "0", "", "", " a ", " b "},
        // A count that is not a number, or an unknown mode: both parts empty.
        {"abcdef", "x", "2", "", "", "", ""},
        {"abcdef", "x", "3", "", "", "", ""},
        {"a,b", ",", "7", "", "", "", ""},
        // The source is read as a path: doubled backslashes fold.
        {"C:\\\\dir\\\\file", "\\", "1", "", "", "C:\\dir", "file"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " / " + c.delimiter + " / mode " + c.mode);
        ScriptRunFixture f;
        // L and R start as "old", so each case proves the command overwrites both parts, even with
        // empty text.
        f.Run(
            {Set("L", "old"), Set("R", "old"),
             Cmd("Parse String", {c.source, c.delimiter, "L", "R", c.mode, c.trim, c.ignoreCase})});
        // Bad counts and unknown numeric modes give empty parts, not errors.
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(f.Get("L"), c.left);
        EXPECT_EQ(f.Get("R"), c.right);
    }
}

TEST(ParseString, ExpandsReferencesAndCreatesOnlyTheNamedParts) {
    ScriptRunFixture f;
    // The right part's name is empty, and the trim and ignore-case arguments are left out.
    f.Run({Set("SRC", "key=value"), Cmd("Parse String", {"$SRC$", "=", "left", "", "0"})});
    // Variable names match ignoring case, so "LEFT" finds "left".
    EXPECT_EQ(f.Get("LEFT"), "key");
    EXPECT_TRUE(f.store.Exists("left"));
    EXPECT_TRUE(f.host.errors.empty());
}

TEST(ParseString, AModeThatIsNotANumberIsARunTimeError) {
    ScriptRunFixture f;
    // The error stops the run, so the Set after it never executes and AFTER stays empty.
    f.Run({Cmd("Parse String", {"a,b", ",", "L", "R", "first"}), Set("AFTER", "ran")});
    ASSERT_EQ(f.host.errors.size(), 1u);
    EXPECT_NE(f.host.errors[0].find("'first' is not a valid integer value"), std::string::npos);
    EXPECT_EQ(f.Get("AFTER"), "");
    // The part variables were created before the mode was read.
    EXPECT_TRUE(f.store.Exists("L"));
}

// One Replace String case: the value stored in V, the command's arguments after the variable name,
// and V's expected value.
struct ReplaceCase {
    const char* value;
    const char* find;
    const char* replacement;
    const char* ignoreCase;
    const char* all;
    const char* expected;
};

TEST(ReplaceString, ReplacesFirstOrAllOccurrences) {
    // In "aaa" the search resumes after each replacement, so "aa" is replaced once and the last
    // "a" remains. An empty find text changes nothing.
    const ReplaceCase cases[] = {
        {"a-b-c", "-", "+", "", "FALSE", "a+b-c"},
        {"a-b-c", "-", "+", "", "TRUE", "a+b+c"},
        {"aaa", "aa", "b", "", "TRUE", "ba"},  // no overlaps
        {"Hello hello", "HELLO", "bye", "TRUE", "TRUE", "bye bye"},
        {"Hello hello", "HELLO", "bye", "FALSE", "TRUE", "Hello hello"},
        {"abc", "", "x", "", "TRUE", "abc"},
        {"abc", "b", "", "", "", "ac"},
        // Line breaks in the value, the text to find and the replacement are markers.
        {"one$CRLF$two", "$NEWLINE$", " ", "", "", "one two"},
        {"one two", " ", "$CRLF$", "", "", "one$NEWLINE$two"},
        // The value itself is not expanded.
        {"$X$-", "-", "+", "", "", "$X$+"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.find);
        ScriptRunFixture f;
        // Defines CRLF as CR LF for the line-break cases.
        f.vars.SetOverrideList({"CRLF", "\r\n"});
        // X is set so that the last case can show "$X$" in the value staying unexpanded.
        f.Run({Set("V", c.value), Set("X", "expanded"),
               Cmd("Replace String", {"V", c.find, c.replacement, c.ignoreCase, c.all})});
        // The results show "$CRLF$" and "$NEWLINE$" matching each other, with any break stored
        // back as "$NEWLINE$".
        EXPECT_EQ(f.Get("V"), c.expected);
    }
}

TEST(ConvertCase, ConvertsTheExpandedValue) {
    // Any second argument other than "TRUE", including an empty one, converts to lower case.
    const struct {
        const char* value;
        const char* upper;
        const char* expected;
    } cases[] = {
        {"MiXed 1", "TRUE", "MIXED 1"},
        {"MiXed 1", "FALSE", "mixed 1"},
        {"MiXed 1", "", "mixed 1"},
        {"$DIR$\\\\File", "TRUE", "C:\\PROGRAM\\FILE"},  // references expand, "\\" folds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ScriptRunFixture f;
        // DIR lets the last case show references expanding before the case change.
        f.Run({Set("DIR", "C:\\Program"), Set("V", c.value), Cmd("Convert Case", {"V", c.upper})});
        EXPECT_EQ(f.Get("V"), c.expected);
    }
}

TEST(ExtractPath, SelectsThePart) {
    // Parts as the cases show them: 0 is the name, 1 the name without its last extension, 2 the
    // extension without the dot, 3 the folder with a trailing backslash, 4 the folder above it,
    // and 5 the root (a drive, or a server and share). The values 9 and -1 leave the path
    // unchanged.
    const struct {
        const char* path;
        const char* part;
        const char* expected;
    } cases[] = {
        {"C:\\dir\\a.b.c", "0", "a.b.c"},
        {"C:\\dir\\a.b.c", "1", "a.b"},
        {"C:\\dir\\a.b.c", "2", "c"},
        {"C:\\dir\\a.txt.txt", "1", "a.txt"},
        {"C:\\dir\\noext", "1", "noext"},
        {"C:\\dir\\noext", "2", ""},
        {"C:file.txt", "0", "file.txt"},
        {"C:\\dir\\a.txt", "3", "C:\\dir\\"},
        {"file.txt", "3", ""},
        {"C:", "3", "C:\\"},
        {"C:\\a\\b\\c.txt", "4", "C:\\a\\"},
        {"C:\\a.txt", "4", "C:\\"},
        {"file.txt", "4", ""},
        {"C:\\a\\b.txt", "5", "C:\\"},
        {"\\\\server\\share\\dir\\f.txt", "5", "\\\\server\\share\\"},
        {"\\\\server", "5", "\\\\server\\"},
        {"dir\\f.txt", "5", ""},
        {"\\\\server\\share", "6", "\\server\\share"},
        {"C:\\a\\b", "9", "C:\\a\\b"},
        {"C:\\a\\b", "-1", "C:\\a\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " part " + c.part);
        ScriptRunFixture f;
        // Extract Path rewrites the named variable in place.
        f.Run({Set("P", c.path), Cmd("Extract Path", {"P", c.part})});
        EXPECT_TRUE(f.host.errors.empty());
        EXPECT_EQ(f.Get("P"), c.expected);
    }
}

TEST(ExtractPath, APartThatIsNotANumberIsARunTimeError) {
    ScriptRunFixture f;
    f.Run({Set("P", "C:\\a.txt"), Cmd("Extract Path", {"P", "name"})});
    ASSERT_EQ(f.host.errors.size(), 1u);
    // When the part is not a number, the variable keeps its old value.
    EXPECT_EQ(f.Get("P"), "C:\\a.txt");
}

TEST(WithBackslash, AddsOneUnlessThePathEndsWithAnAcceptedSeparator) {
    const struct {
        // The path, the characters accepted as an ending separator, and the expected result.
        const char* path;
        const char* ends;
        const char* out;
    } cases[] = {
        {"", "\\", ""},
        {"C:", "\\", "C:\\"},
        {"C:\\a", "\\", "C:\\a\\"},
        {"C:\\a\\", "\\", "C:\\a\\"},
        {"C:/a/", "\\", "C:/a/\\"},
        {"C:/a/", "\\/", "C:/a/"},
        {"C:/a", "\\/", "C:/a\\"},
    };
    // The narrow form takes the accepted endings explicitly. The wide overload, called without
    // them, adds a backslash to a path that lacks one.
    for (const auto& c : cases) EXPECT_EQ(WithBackslash(c.path, c.ends), c.out) << c.path;
    EXPECT_EQ(WithBackslash(std::wstring(L"C:\\a")), L"C:\\a\\");
    EXPECT_EQ(WithBackslash(std::wstring()), L"");
}

TEST(LongPathForm, SpellsEachComponentAsTheFinderDoes) {
    // What a directory search finds for each whole path.
    const std::map<std::string, std::string> disk = {
        {"c:\\progra~1", "Program Files"},
        {"c:\\progra~1\\mytool", "MyTool"},
        {"c:\\progra~1\\mytool\\readme~1.txt", "ReadMe First.txt"},
        {"\\\\srv\\share\\dir", "Dir"},
        {"rel", "Rel"},
    };
    // Looks up the whole path typed so far in the map. The keys are lower case because every input
    // prefix here is.
    const FindLastComponent find = [&](const std::string& path) -> std::optional<std::string> {
        auto it = disk.find(path);
        if (it == disk.end()) return std::nullopt;
        return it->second;
    };
    // Each prefix is looked up in turn, and only its last component is replaced. Quotes around the
    // path and a trailing backslash are dropped. If any component is not found, the whole path
    // comes back as given, including the parts that were found.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"c:\\progra~1\\mytool\\readme~1.txt", "c:\\Program Files\\MyTool\\ReadMe First.txt"},
        {"\"c:\\progra~1\\mytool\\\"", "c:\\Program Files\\MyTool"},
        {"c:\\progra~1\\missing\\x.txt", "c:\\progra~1\\missing\\x.txt"},
        {"c:\\progra~1\\missing", "c:\\progra~1\\missing"},
        {"C:", "C:"},
        {"C:\\", "C:"},
        {"\\\\srv\\share\\dir", "\\\\srv\\share\\Dir"},
        {"rel", "Rel"},
        {"c:\\progra~1\\*", "c:\\progra~1\\*"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The lookup is passed in as a function, so the test touches no disk.
        EXPECT_EQ(LongPathForm(c.path, find), c.expected);
    }
}

}  // namespace
}  // namespace qv
