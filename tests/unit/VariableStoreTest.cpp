/*
 * Tests the variable store and the ScriptVariables wrapper that scripts write through. Both share
 * one store, so a test can write through the wrapper and then inspect or clear the store directly.
 * The cases pin down the naming rules: ASCII-only case folding, empty names, self-references and
 * protected names in silent runs. They also cover the $name$ expansion scan with its cycle and
 * size bounds, path folding, snapshots, comma texts and concurrent use. ExpandInPlace is a slow
 * reference form of the scan, and a randomized test requires the store's expansion to match it
 * exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <thread>

#include "ScriptVariables.h"
#include "VariableManager.h"

namespace qv {
namespace {

class VariableStoreTest : public ::testing::Test {
  protected:
    // vars is built from this member, and members are initialized in declaration order, so this
    // line must stay above vars.
    TVariableManager store;
    ScriptVariables vars{store};

    // Every write carries an ordinary action origin, not kOriginInjectOverride, so in silent runs
    // these are the writes that protection drops.
    void Set(const std::string& name, const std::string& value) {
        vars.SetVariable(name, value, "Test Action");
    }
};

// Lookup folds only A-Z. A second write under another spelling updates the same entry, and the
// stored name keeps its first spelling.
TEST_F(VariableStoreTest, NamesIgnoreTheCaseOfAsciiLettersOnly) {
    Set("Title", "one");
    EXPECT_EQ(vars.GetVariable("TITLE"), "one");
    Set("tItLe", "two");
    std::vector<std::string> all;
    // GetAll lists names and values alternately and returns the number of strings, so one variable
    // gives 2.
    EXPECT_EQ(store.GetAll(all), 2u);
    EXPECT_EQ(all[0], "Title");  // the spelling of the first definition stays
    EXPECT_EQ(all[1], "two");
    // Letters outside A-Z are compared as they are.
    Set("\xc9t\xe9", "upper");  // "Été" in code page 1252
    Set("\xe9t\xe9", "lower");  // "été"
    // This name differs from the first only in the ASCII letter T, so it finds that entry. The
    // second name differs from the first only in its first byte and stays a separate entry.
    EXPECT_EQ(vars.GetVariable("\xc9T\xe9"), "upper");
    EXPECT_EQ(vars.GetVariable("\xe9t\xe9"), "lower");
}

// A variable set to an empty value is defined, unlike one never set. A write with an empty name is
// dropped, so the empty name never becomes defined.
TEST_F(VariableStoreTest, ExistenceAndEmptyNames) {
    EXPECT_FALSE(vars.IsDefined("X"));
    Set("X", "");
    EXPECT_TRUE(vars.IsDefined("x"));
    EXPECT_EQ(vars.GetVariable("X"), "");
    Set("", "ignored");
    EXPECT_FALSE(vars.IsDefined(""));
    EXPECT_EQ(vars.GetVariable(""), "");
    // Clear also removes entries written through the wrapper.
    store.Clear();
    EXPECT_FALSE(vars.IsDefined("X"));
}

// Stored values are not expanded. Only a value that is exactly a reference to the variable's own
// name, in any case, is replaced by an empty value, and the variable still counts as defined.
TEST_F(VariableStoreTest, SelfReferenceAloneIsStoredEmpty) {
    Set("X", "$x$");
    EXPECT_TRUE(vars.IsDefined("X"));
    EXPECT_EQ(vars.GetVariable("X"), "");
    Set("X", "a$X$");
    EXPECT_EQ(vars.GetVariable("X"), "a$X$");
    Set("X", "$Y$");
    EXPECT_EQ(vars.GetVariable("X"), "$Y$");
}

TEST_F(VariableStoreTest, SilentRunsProtectCommandLineOverrides) {
    // The list names targetdir in lower case, yet it protects TARGETDIR and TargetDir, so matching
    // ignores case.
    vars.SetOverrideList({"targetdir", "D:\\App"});
    // Setting the list stores no value (the result-variable test below shows this), so the
    // override value is written here with the injecting origin, which passes even while silent.
    vars.SetVariable("TARGETDIR", "D:\\App", kOriginInjectOverride);
    vars.SetSilent(true);
    Set("TargetDir", "C:\\Script");
    EXPECT_EQ(vars.GetVariable("TARGETDIR"), "D:\\App");
    vars.SetVariable("TARGETDIR", "D:\\Other", kOriginInjectOverride);
    EXPECT_EQ(vars.GetVariable("TARGETDIR"), "D:\\Other");
    Set("OTHER", "free");
    EXPECT_EQ(vars.GetVariable("OTHER"), "free");
    vars.SetSilent(false);
    Set("TARGETDIR", "C:\\Script");
    EXPECT_EQ(vars.GetVariable("TARGETDIR"), "C:\\Script");
}

// SetResultVariable stores a new name in upper case; later writes under other spellings reach the
// same entry.
TEST_F(VariableStoreTest, ResultVariablesAreCreatedInUpperCaseEvenWhenTheWriteIsDropped) {
    vars.SetResultVariable("result", "42", "Mathematics Action");
    std::vector<std::string> all;
    store.GetAll(all);
    EXPECT_EQ(all, (std::vector<std::string>{"RESULT", "42"}));
    // A value made only of a reference to the variable itself clears it, as SetVariable does.
    vars.SetResultVariable("Result", "$result$", "Mathematics Action");  // a self-reference alone
    EXPECT_EQ(vars.GetVariable("RESULT"), "");
    vars.SetOverrideList({"PROTECTED", "cmd"});
    vars.SetSilent(true);
    // The name is protected and the run is silent, so the entry is created but stays empty.
    vars.SetResultVariable("protected", "script", "Set Variable Action");
    EXPECT_TRUE(vars.IsDefined("PROTECTED"));  // created, but the script's value is dropped
    EXPECT_EQ(vars.GetVariable("PROTECTED"), "");
}

// ReferenceName gives the inner name only when the whole text is one $...$ pair with no other
// dollar. Any other text yields an empty string, and so does "$$", whose inner name is empty.
TEST_F(VariableStoreTest, ReferenceNames) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"$A$", "A"},           {"$$", ""}, {"$A", ""}, {"A$", ""}, {"$A$B$", ""}, {"x$A$", ""},
        {"$my var$", "my var"}, {"", ""},   {"$", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReferenceName(c.text), c.name) << c.text;
}

// With the flag set, text that is not a reference counts as defined as it stands. With it cleared,
// such text is looked up as a name, ignoring case. A reference counts only if its variable exists.
TEST_F(VariableStoreTest, IsDefinedReference) {
    Set("A", "1");
    Set("plain", "2");
    EXPECT_TRUE(vars.IsDefinedReference("$A$", true));
    EXPECT_FALSE(vars.IsDefinedReference("$B$", true));
    EXPECT_TRUE(vars.IsDefinedReference("literal text", true));
    EXPECT_TRUE(vars.IsDefinedReference("$A$", false));
    EXPECT_TRUE(vars.IsDefinedReference("PLAIN", false));
    EXPECT_FALSE(vars.IsDefinedReference("nothing", false));
    EXPECT_FALSE(vars.IsDefinedReference("$B$", false));
}

// Watch gives one slot per name regardless of case. The slot's version changes on any write to
// that name, new or existing, and on Clear, but not on writes to other names.
TEST(VariableStoreWatch, VersionMovesOnWritesOfTheWatchedNameAndOnClear) {
    TVariableManager store;
    store.SetValue("Silent", "FALSE");
    const int slot = store.Watch("SILENT");
    EXPECT_EQ(store.Watch("silent"), slot);
    uint32_t v = store.WatchVersion(slot);
    store.SetValue("OTHER", "x");
    EXPECT_EQ(store.WatchVersion(slot), v);
    store.SetValue("silent", "TRUE");  // an existing entry
    EXPECT_NE(store.WatchVersion(slot), v);
    v = store.WatchVersion(slot);
    store.Clear();
    EXPECT_NE(store.WatchVersion(slot), v);
    v = store.WatchVersion(slot);
    store.SetValue("SILENT", "FALSE");  // a new entry after Clear
    EXPECT_NE(store.WatchVersion(slot), v);
}

// Only TRUE in any letter case, or exactly -1, is true. Nothing is trimmed, and 1 and yes are
// false.
TEST(TextBool, TruthRules) {
    for (const char* t : {"TRUE", "true", "True", "tRuE", "-1"}) EXPECT_TRUE(TextToBool(t)) << t;
    for (const char* f : {"1", "yes", "", "FALSE", " TRUE", "-1 ", "--1"})
        EXPECT_FALSE(TextToBool(f)) << f;
    EXPECT_EQ(BoolToText(true), "TRUE");
    EXPECT_EQ(BoolToText(false), "FALSE");
}

struct ExpandCase {
    const char* text;
    const char* expected;
};

// Each $ starts a candidate that reaches to the next $. A defined name replaces the whole
// candidate and the scan resumes at the inserted value; an unknown name is left as written, and
// its closing $ opens the next candidate. Trace of "$X$$B$": X is unknown, then the empty name
// between the middle dollars is unknown, then $B$ expands, giving "$X$b".
TEST_F(VariableStoreTest, ExpandFollowsTheScanRules) {
    Set("TITLE", "Example");
    Set("A", "a");
    Set("B", "b");
    Set("EMPTY", "");
    Set("NESTED", "<$TITLE$>");
    Set("DOLLAR", "$");
    const ExpandCase cases[] = {
        {"$TITLE$ Setup", "Example Setup"},
        {"Price $5 and $TITLE$", "Price $5 and Example"},
        {"$$TITLE$", "$Example"},
        {"$NOSUCH$", "$NOSUCH$"},
        {"$NOSUCH$TITLE$", "$NOSUCHExample"},  // the failed candidate's closing "$" opens the next
        {"$A$$B$", "ab"},
        {"$X$$B$", "$X$b"},
        {"[$EMPTY$]", "[]"},
        {"$NESTED$", "<Example>"},
        {"single $ only", "single $ only"},
        {"no dollars", "no dollars"},
        {"$title$", "Example"},
        {"$DOLLAR$TITLE$", "Example"},  // the inserted "$" is scanned again and opens $TITLE$
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(vars.ExpandText(c.text), c.expected) << c.text;
}

// Every substituted value is wrapped in quotes, including values reached while rescanning another
// value. $R$ becomes "$A$" in quotes, then $A$ inside it becomes "x y" in quotes, so each end gets
// two quotes. Unknown references stay unquoted.
TEST_F(VariableStoreTest, ExpandQuotedWrapsEveryValue) {
    Set("A", "x y");
    Set("R", "$A$");
    EXPECT_EQ(vars.ExpandQuotedText("$A$ = \"x y\""), "\"x y\" = \"x y\"");
    EXPECT_EQ(vars.ExpandQuotedText("$R$"), "\"\"x y\"\"");
    EXPECT_EQ(vars.ExpandQuotedText("$NONE$"), "$NONE$");
}

// A reference is skipped while the scan is still inside a value that was inserted for the same
// name. So X leaves its own $X$ literal, and P then Q stops when $P$ reappears inside P's value.
TEST_F(VariableStoreTest, ExpansionAlwaysEnds) {
    Set("X", "a$X$");
    EXPECT_EQ(vars.ExpandText("$X$"), "a$X$");
    Set("P", "p$Q$");
    Set("Q", "q$P$");
    EXPECT_EQ(vars.ExpandText("$P$"), "pq$P$");
    EXPECT_EQ(vars.ExpandText("$Q$!"), "qp$Q$!");
    // A value whose reference to itself is closed by the text after it.
    Set("OPEN", "$OPEN");
    // The candidate "$OPEN$" starts inside OPEN's inserted value and ends in the text after it; it
    // still lies inside OPEN's own value, so it stays as written.
    EXPECT_EQ(vars.ExpandText("$OPEN$$"), "$OPEN$");
    // A wide fan-out still ends, bounded in size.
    for (int i = 0; i < 40; ++i)
        Set("F" + std::to_string(i),
            "$F" + std::to_string(i + 1) + "$$F" + std::to_string(i + 1) + "$");
    // Each level refers twice to the next, so forty levels would need 2^40 substitutions without a
    // bound; the substitution limit keeps this small.
    const std::string big = vars.ExpandText("$F0$");
    // 100 << 20 is 104,857,600 bytes.
    EXPECT_LT(big.size(), 100u << 20);
}

TEST_F(VariableStoreTest, ExpansionKeepsItsSubstitutionBound) {
    // Inside a value that holds "$", at most 100,000 substitutions per call; the
    // references after that stay as written.
    Set("B", "x");
    std::string refs;
    for (int i = 0; i < 150000; ++i) refs += "$B$";
    Set("A", refs);
    // The outer $A$ counts as one of the 100,000 substitutions, leaving 99,999 for $B$. Of A's
    // 150,000 references, 50,001 therefore stay as written.
    const std::string out = vars.ExpandText("$A$");
    std::string expected(99999, 'x');
    for (int i = 0; i < 50001; ++i) expected += "$B$";
    EXPECT_EQ(out, expected);
}

// Expansion by replacing each reference in place and rescanning from it: the
// plain form of the scan rules, for comparison on random texts.
std::string ExpandInPlace(const TVariableManager& store, std::string r, bool quoted) {
    // A region is a span of text that came from a value holding $, together with the name that
    // produced it. A reference inside it with the same name is skipped, which is what ends cycles.
    struct Region {
        size_t end;
        std::string key;
    };
    std::vector<Region> regions;
    // The casts to unsigned char keep bytes above 127 from reaching std::tolower as negative
    // values, which would be undefined.
    auto same = [](const std::string& x, const std::string& y) {
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(), [](char c, char d) {
                   return std::tolower(static_cast<unsigned char>(c)) ==
                          std::tolower(static_cast<unsigned char>(d));
               });
    };
    std::string value;
    for (size_t p = 0;;) {
        const size_t a = r.find('$', p);
        const size_t b = a == std::string::npos ? a : r.find('$', a + 1);
        // With fewer than two dollars left from p there is no candidate, and the text is final.
        if (b == std::string::npos) return r;
        // A candidate at or past a region's end lies outside that value, so the region blocks
        // nothing more.
        std::erase_if(regions, [a](const Region& g) { return g.end <= a; });
        const std::string name = r.substr(a + 1, b - a - 1);
        bool own = false;
        for (const Region& g : regions) own = own || same(g.key, name);
        // For a skipped or unknown name, resume at the closing dollar so it can open the next
        // candidate.
        if (own || !store.TryGetValue(name, value)) {
            p = b;
            continue;
        }
        if (quoted) value = '"' + value + '"';
        r.replace(a, b - a + 1, value);
        // Regions ending after the replaced span shift by the change in length. A region ending
        // inside the span is set to a, so it is dropped at the next candidate: a reference
        // crossing the end of a value ends that value's region. Example: replacing the 3
        // characters "$X$" with "abcde" moves a region end of 10 to 12.
        for (Region& g : regions) g.end = g.end > b ? g.end - (b - a + 1) + value.size() : a;
        // Only a value holding $ can start new references, so only such a value gets a region.
        if (value.find('$') != std::string::npos) regions.push_back(Region{a + value.size(), name});
        // Scanning resumes at the start of the inserted value so that its own references are
        // expanded.
        p = a;
    }
}

TEST_F(VariableStoreTest, ExpansionMatchesTheInPlaceScanOnRandomTexts) {
    // Short texts over a tiny alphabet meet every case: references that begin in
    // a value and end after it, cycles, empty values, lone "$".
    std::mt19937 random(20261212);
    // Three of the eight symbols are dollars, so references are common. The lower-case c matches
    // the name C only through case folding.
    const char alphabet[] = {'$', '$', '$', 'A', 'B', 'c', 'x', '"'};
    auto randomText = [&](size_t maxLength) {
        std::string t(random() % (maxLength + 1), ' ');
        for (char& c : t) c = alphabet[random() % sizeof alphabet];
        return t;
    };
    // Each round starts from a cleared store. ASSERT stops at the first mismatch and prints the
    // text.
    for (int round = 0; round < 3000; ++round) {
        store.Clear();
        // Each name is set with probability three in four, so unknown names also occur.
        for (const char* name : {"A", "B", "C", "AB", "x", ""})
            if (random() % 4) store.SetValue(name, randomText(6));
        const std::string text = randomText(12);
        ASSERT_EQ(store.Expand(text), ExpandInPlace(store, text, false)) << text;
        ASSERT_EQ(store.ExpandQuoted(text), ExpandInPlace(store, text, true)) << text;
    }
}

// After expansion, doubled backslashes are folded one pair at a time from left to right, except a
// pair at the very start, so UNC paths keep theirs. A folder value ending in a backslash followed
// by a literal backslash gives one.
TEST_F(VariableStoreTest, ExpandPathFoldsDoubledBackslashes) {
    Set("FOLDER", "C:\\Program Files\\App\\");
    Set("SERVER", "\\\\server\\share\\");
    EXPECT_EQ(vars.ExpandPath("$FOLDER$\\file.txt"), "C:\\Program Files\\App\\file.txt");
    EXPECT_EQ(vars.ExpandPath("$SERVER$\\dir"), "\\\\server\\share\\dir");
    EXPECT_EQ(vars.ExpandPath("\\\\host\\x"), "\\\\host\\x");
    EXPECT_EQ(vars.ExpandPath("a\\\\\\b"), "a\\\\b");  // one pass: three become two
}

// Values with commas, quotes, blanks, tabs, a leading space, dollars and mixed-case names must
// come back exactly. Restore replaces the whole store, and a self-referencing value must not be
// expanded on the way back.
TEST_F(VariableStoreTest, SnapshotRestoresEveryNameAndValue) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"PLAIN", "value"},
        {"COMMA", "a,b"},
        {"QUOTE", "say \"hi\""},
        {"SPACE", "two words"},
        {"EMPTY", ""},
        {"TAB", "a\tb"},
        {"LEADING", " x"},
        {"DOLLAR", "$X$"},
        {"Mixed Case Name", "v"},
        {"ONLYQUOTE", "\""},
        {"NEWLINE", "a$NEWLINE$b"},
    };
    for (const auto& [n, v] : values) Set(n, v);
    const std::string snapshot = vars.SnapshotVariables();
    store.Clear();
    // This name is written after Clear and is absent from the snapshot, so restore must remove it.
    Set("STALE", "gone");
    vars.RestoreVariables(snapshot);
    std::vector<std::string> all;
    // Two strings per variable means nothing beyond the snapshot came back.
    EXPECT_EQ(store.GetAll(all), values.size() * 2);
    for (const auto& [n, v] : values) {
        EXPECT_TRUE(vars.IsDefined(n)) << n;
        EXPECT_EQ(vars.GetVariable(n), v) << n;
    }
    EXPECT_FALSE(vars.IsDefined("STALE"));
}

// Fields split at commas and at unquoted blanks. Empty fields are kept, even a trailing one, but
// empty input has no fields. A quoted field may hold commas, a doubled quote inside it stands for
// one, and an unclosed quote runs to the end.
TEST(CommaText, SplitsLikeTheEngineRecords) {
    EXPECT_EQ(SplitCommaText("a,,b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitCommaText("a,"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(SplitCommaText("a b,c"), (std::vector<std::string>{"a", "b", "c"}));
    // Trace: the quoted first field holds x, a comma and "y", with each doubled quote undone; z
    // follows.
    EXPECT_EQ(SplitCommaText("\"x,\"\"y\"\"\",z"), (std::vector<std::string>{"x,\"y\"", "z"}));
    EXPECT_EQ(SplitCommaText(""), std::vector<std::string>{});
    EXPECT_EQ(SplitCommaText("\"unclosed"), (std::vector<std::string>{"unclosed"}));
    // Join quotes only fields with blanks or quotes and doubles their quotes; empty fields stay
    // bare.
    EXPECT_EQ(JoinCommaText({"a", "", "b c", "d\"e"}), "a,,\"b c\",\"d\"\"e\"");
}

// Six threads each write their own variable and a shared one, read their own value back and expand
// a text using both, with snapshots taken alongside.
TEST(VariableStoreThreads, ConcurrentWritersReadersAndExpansion) {
    TVariableManager store;
    ScriptVariables vars(store);
    vars.SetVariable("BASE", "b", "Test");
    constexpr int kThreads = 6, kRounds = 4000;
    std::vector<std::thread> threads;
    std::atomic<int> badReads{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string own = "T" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                vars.SetVariable(own, std::to_string(i), "Worker");
                vars.SetVariable("SHARED", own, "Worker");
                // Only this thread writes its own name, so any other value means a lost or torn
                // write.
                if (vars.GetVariable(own) != std::to_string(i)) ++badReads;
                const std::string e = vars.ExpandText("$BASE$-$SHARED$-$" + own + "$");
                // rfind at position 0 is a prefix test. SHARED always holds some T name, so the
                // expansion must begin with b-T.
                if (e.rfind("b-T", 0) != 0) ++badReads;
                if (i % 500 == 0) vars.SnapshotVariables();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(badReads.load(), 0);
    // Each thread's last write is round kRounds - 1, that is 3999.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(vars.GetVariable("T" + std::to_string(t)), std::to_string(kRounds - 1));
}

}  // namespace
}  // namespace qv
