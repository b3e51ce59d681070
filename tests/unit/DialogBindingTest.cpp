// The binding of dialog controls to variables, without windows: text templates,
// Hint variables and value forms, folder browsing texts, progress positions and
// the dialog rules, the window title.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "BindingValues.h"
#include "DialogRules.h"
#include "ScriptVariables.h"
#include "TextTemplates.h"
#include "VariableManager.h"
#include "WindowTitle.h"

namespace qv {
namespace {

// The store is declared first so that, by member declaration order, it is built before the
// ScriptVariables that wraps it; each test makes its own pair, so no variable carries over from
// one test to another.
struct Vars {
    TVariableManager store;
    ScriptVariables vars{store};
};

TEST(TextTemplates, FirstTextIsKeptAndShownWithTheCurrentValues) {
    Vars v;
    TTextTemplates templates;
    v.vars.SetVariable("TITLE", "Acme", "test");
    const std::string key = TTextTemplates::KeyOf("welcome", "TitleLabel");
    EXPECT_EQ(key, "welcome.TitleLabel");
    // The arguments are the template table, the key, the text now in the control, an optional
    // translation and whether a language is active; no template exists yet, so the control text
    // "$TITLE$ Setup" is stored and then expanded with TITLE = Acme.
    EXPECT_EQ(ApplyTextRule(templates, key, "$TITLE$ Setup", std::nullopt, false, v.vars),
              "Acme Setup");
    // The next preparation finds the expanded text in the control: the template
    // keeps the reference, so a new title shows.
    v.vars.SetVariable("TITLE", "Zenith", "test");
    // A template already exists for the key, so the control text passed here is ignored and the
    // stored "$TITLE$ Setup" is expanded again, this time with TITLE = Zenith.
    EXPECT_EQ(ApplyTextRule(templates, key, "Acme Setup", std::nullopt, false, v.vars),
              "Zenith Setup");
    // Keys ignore case; a translation is shown while a language is active.
    EXPECT_EQ(ApplyTextRule(templates, "WELCOME.titlelabel", "x", std::string("$TITLE$ Setup-DE"),
                            true, v.vars),
              "Zenith Setup-DE");
    // Find gives a pointer to the stored template or nullptr; the translation shown by the call
    // before did not replace the stored template.
    EXPECT_EQ(*templates.Find("welcome.TitleLabel"), "$TITLE$ Setup");
    EXPECT_EQ(templates.Find("welcome.Other"), nullptr);
    // A control first met with a language active keeps the translation as template.
    EXPECT_EQ(
        ApplyTextRule(templates, "welcome.Next", "&Next", std::string("&Weiter"), true, v.vars),
        "&Weiter");
    // With no language active the stored template is shown, and for this key that is the
    // translation "&Weiter", not the original "&Next".
    EXPECT_EQ(ApplyTextRule(templates, "welcome.Next", "&Weiter", std::nullopt, false, v.vars),
              "&Weiter");
}

TEST(BindingValues, HintVariablesAreReadExpandedAndWrittenUpperCased) {
    Vars v;
    v.vars.SetVariable("APPDIR", "C:\\App", "test");
    v.vars.SetVariable("TARGETDIR", "$APPDIR$\\Sub", "test");
    v.vars.SetVariable("GONE", "$ZEPHNX$", "test");
    // HintValue takes the bare name in any case or the name wrapped in dollar signs, and expands
    // references through more than one level (TARGETDIR holds $APPDIR$\Sub); an empty hint, an
    // unset variable, or a value whose expansion refers to an unset variable, as GONE's does,
    // gives nullopt.
    const struct {
        const char* hint;
        std::optional<std::string> value;
    } cases[] = {
        {"TARGETDIR", "C:\\App\\Sub"},   {"targetdir", "C:\\App\\Sub"},
        {"$TARGETDIR$", "C:\\App\\Sub"}, {"", std::nullopt},
        {"NOSUCH", std::nullopt},        {"GONE", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HintValue(v.vars, c.hint), c.value) << c.hint;
    // The value is stored under the upper-cased name, so the hint licenseAccepted writes
    // LICENSEACCEPTED.
    WriteHintValue(v.vars, "licenseAccepted", "TRUE", "CheckBox1Click");
    EXPECT_EQ(v.vars.GetVariable("LICENSEACCEPTED"), "TRUE");
    // A dollar-wrapped hint names the variable itself, so this overwrites TARGETDIR with the plain
    // value and leaves APPDIR, which its old value referred to, alone.
    WriteHintValue(v.vars, "$TARGETDIR$", "D:\\", "Edit1Change");
    EXPECT_EQ(v.vars.GetVariable("TARGETDIR"), "D:\\");
}

TEST(BindingValues, LinesTravelAsOneValueWithNewlineMarkers) {
    // Lines are joined with the upper-case marker; an empty list gives an empty string.
    EXPECT_EQ(JoinMarkedLines({"a", "b"}), "a$NEWLINE$b");
    EXPECT_EQ(JoinMarkedLines({}), "");
    // Splitting finds the marker in any case, and a trailing marker leaves an empty last line, so
    // two markers give three items.
    EXPECT_EQ(SplitMarkedLines("a$newline$b$NEWLINE$"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(MarkersToLineBreaks("one$NewLine$two"), "one\r\ntwo");
    // A CRLF pair and a lone LF each become one marker, while the reverse direction above writes
    // CRLF.
    EXPECT_EQ(LineBreaksToMarkers("one\r\ntwo\nthree"), "one$NEWLINE$two$NEWLINE$three");
    // Only the numbers 2 and 4 have a default reference here; 7 gives an empty string.
    EXPECT_EQ(EmptyEditDefault(2), "$TARGETDIR$");
    EXPECT_EQ(EmptyEditDefault(4), "$USERCOMPANY$");
    EXPECT_EQ(EmptyEditDefault(7), "");
}

TEST(BindingValues, BrowsingKeepsTheFoldersThatDoNotExistYet) {
    // Only these three paths count as folders for the isFolder callback, so the search never looks
    // at a real disk.
    const std::set<std::string> existing = {"C:\\", "C:\\Program Files\\", "D:\\Tools\\"};
    const auto isFolder = [&](const std::string& p) { return existing.count(p) > 0; };
    const std::string target = "C:\\Program Files\\Acme\\App\\";
    const std::string nearest = NearestExistingFolder(target, isFolder);
    EXPECT_EQ(nearest, "C:\\Program Files\\");
    // The tail is the part of the target below that ancestor, the levels that do not exist yet and
    // are kept for a folder picked by browsing.
    const std::string tail = TargetTail(target, nearest);
    EXPECT_EQ(tail, "Acme\\App\\");
    const struct {
        const char* folder;
        const char* text;
    } cases[] = {
        {"D:\\Tools", "D:\\Tools\\Acme\\App\\"},
        {"C:\\", "C:\\Program Files\\Acme\\App\\"},
        {"c:\\program files", "C:\\Program Files\\Acme\\App\\"},
        {"", ""},
    };
    // A folder off the target's path gets the tail appended after a backslash (D:\Tools gives
    // D:\Tools\Acme\App\); a folder on the path, matched without case, gives back the whole target
    // in its own spelling; an empty pick gives an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(FolderEditText(target, tail, c.folder), c.text) << c.folder;
    // Without a target the folder itself; nothing existing at all ends at the root.
    EXPECT_EQ(FolderEditText("", "", "E:\\Here"), "E:\\Here");
    // No ancestor of Q:\a\b is in the set, yet the drive root comes back, so the walk stops at the
    // root whatever isFolder says about it.
    EXPECT_EQ(NearestExistingFolder("Q:\\a\\b", isFolder), "Q:\\");
    // A target that exists already is its own nearest folder, and its tail is then empty.
    EXPECT_EQ(NearestExistingFolder("C:\\Program Files\\", isFolder), "C:\\Program Files\\");
    EXPECT_EQ(TargetTail("C:\\Program Files\\", "C:\\Program Files\\"), "");
}

TEST(BindingValues, FolderControlsSplitPathsIntoTheirLevels) {
    using Levels = std::vector<std::string>;
    const struct {
        const char* path;
        Levels levels;
        const char* folderPart;
    } cases[] = {
        {"C:\\Program Files\\Acme",
         Levels{"C:\\", "C:\\Program Files\\", "C:\\Program Files\\Acme\\"}, "C:\\Program Files\\"},
        {"C:\\Program Files\\Acme\\",
         Levels{"C:\\", "C:\\Program Files\\", "C:\\Program Files\\Acme\\"},
         "C:\\Program Files\\Acme\\"},
        {"D:\\", Levels{"D:\\"}, "D:\\"},
        {"\\\\server\\share\\docs", Levels{"\\\\server\\share\\", "\\\\server\\share\\docs\\"},
         "\\\\server\\share\\"},
        {"\\\\server", Levels{}, "\\\\"},
        {"readme.txt", Levels{}, ""},
        {"", Levels{}, ""},
    };
    for (const auto& c : cases) {
        // Each level is an ancestor ending in a backslash, from the drive or share root down, with
        // a backslash added after the last name; a UNC path starts at \\server\share\, and a
        // server without a share or a path with no root gives no levels.
        EXPECT_EQ(FolderLevels(c.path), c.levels) << c.path;
        // The folder part ends after the last backslash, so a path ending in one is kept whole and
        // a bare file name gives an empty string.
        EXPECT_EQ(FolderPart(c.path), c.folderPart) << c.path;
    }
}

TEST(BindingValues, MemosGetTheScrollBarsTheirTextNeeds) {
    // 10 lines of at most 40 characters, 6.5 pixels wide and 13 high each: 261 x 130.
    const TMemoMeasure text = {40, 10, 6.5, 13, 0, 0};
    // The fields are, in order, the longest line in characters, the line count, the character
    // width and line height in pixels, and the client width and height that this lambda
    // overwrites.
    const auto in = [&](int width, int height) {
        TMemoMeasure m = text;
        m.clientWidth = width;
        m.clientHeight = height;
        return m;
    };
    // The limits come out at 262 wide and 132 high: one pixel less in a direction brings that
    // direction's bar. Word wrap rules out a horizontal bar from the text, a bar already set is
    // kept and brings its partner, and a memo with no lines needs none even at 10 x 10.
    const struct {
        const char* what;
        int bars;
        bool wordWrap;
        TMemoMeasure measure;
        int fitted;
    } cases[] = {
        {"room enough", kNoBars, false, in(262, 132), kNoBars},
        {"one pixel too narrow", kNoBars, false, in(261, 132), kHorizontalBar},
        {"too low", kNoBars, false, in(400, 131), kVerticalBar},
        {"too small both ways", kNoBars, false, in(100, 100), kBothBars},
        {"word wrap never scrolls sideways", kNoBars, true, in(100, 100), kVerticalBar},
        {"a vertical bar gets its partner", kVerticalBar, false, in(100, 400), kBothBars},
        {"a horizontal bar gets its partner", kHorizontalBar, true, in(100, 100), kBothBars},
        {"bars set are kept", kBothBars, true, in(1000, 1000), kBothBars},
        {"an empty memo needs none", kNoBars, false, {0, 0, 6.5, 13, 10, 10}, kNoBars},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FittedScrollBars(c.bars, c.wordWrap, c.measure), c.fitted) << c.what;
}

TEST(BindingValues, MarqueesWithoutTheStyleStepEveryTenthRefresh) {
    // The counter carries the refresh count from one call to the next; MarqueeStep gives a new
    // position on every tenth call and nullopt on the others.
    int counter = 0;
    std::vector<int> positions;
    int position = 8;
    for (int refresh = 0; refresh < 40; ++refresh)
        if (const std::optional<int> next = MarqueeStep(counter, 0, 10, position)) {
            position = *next;
            positions.push_back(position);
        }
    // From 8 in the range 0 to 10 the four steps reach 9, then 10, the maximum itself, then wrap
    // to 0 and go on to 1.
    EXPECT_EQ(positions, (std::vector<int>{9, 10, 0, 1}));  // past the maximum: the minimum
    // After 40 calls, a multiple of ten, the counter is back at 0, so it restarts after each step.
    EXPECT_EQ(counter, 0);
}

TEST(BindingValues, ProgressPositionsAndRanges) {
    const struct {
        const char* value;
        std::optional<int> position;
    } prepared[] = {{"", std::nullopt}, {"57", 57}, {"150", 100}, {"-3", 0}, {"half", 100}};
    for (const auto& c : prepared)
        EXPECT_EQ(PreparedProgressPosition(c.value), c.position) << c.value;

    // A maximum of 2^32 does not fit an int, so the range and the position are scaled down by
    // 1024: 4294967296 / 1024 = 4194304 and 2147483648 / 1024 = 2097152.
    const auto range = BarRangeOf(0, 4294967296, 2147483648);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->maximum, 4194304);
    EXPECT_EQ(range->position, 2097152);
    // A maximum of 2147483647 still fits an int, so the minimum and the position are kept as
    // given.
    const auto plain = BarRangeOf(10, 2147483647, 150);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->minimum, 10);
    EXPECT_EQ(plain->position, 150);
    // A maximum of 2^62 is refused with nullopt.
    EXPECT_FALSE(BarRangeOf(0, int64_t{1} << 62, 0));
}

// Properties of a few controls in a map, as the window side offers them.
class MapProperties : public TRuleProperties {
  public:
    // Keys come from Key, upper-cased, so Get and Set find a property whatever case the rule text
    // uses.
    std::map<std::string, std::string> values;  // "component.property" upper-cased
    std::optional<std::string> Get(std::string_view c, std::string_view p) override {
        auto it = values.find(Key(c, p));
        // An absent property reads as nullopt, as Nobody.Checked does in the license rules below.
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    // Only properties already in the map change, so a rule naming an absent control, such as
    // Missing, has no effect.
    void Set(std::string_view c, std::string_view p, std::string_view value) override {
        auto it = values.find(Key(c, p));
        if (it != values.end()) it->second = value;
    }
    static std::string Key(std::string_view c, std::string_view p) {
        std::string k = std::string(c) + "." + std::string(p);
        for (char& ch : k) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return k;
    }
};

TEST(DialogRules, LinesAreCutAtTheirSeparators) {
    // The parse needs two spaces on each side of THEN, ":=" for the assignment and a closing ";";
    // anything after the ";" is ignored, as the trailing x shows.
    const auto rule =
        ParseDialogRule("IF (Memo1.MaxLength <> Edit1.Text)  THEN  Next.Enabled := True; x");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->component, "Memo1");
    EXPECT_EQ(rule->property, "MaxLength");
    EXPECT_TRUE(rule->notEqual);
    // The expected side, Edit1.Text, is taken as a reference and split into component and
    // property, while the assigned True stays plain text.
    EXPECT_EQ(rule->expected.text, "Edit1");
    EXPECT_EQ(rule->expected.property, "Text");
    EXPECT_EQ(rule->targetComponent, "Next");
    EXPECT_EQ(rule->targetProperty, "Enabled");
    EXPECT_FALSE(rule->assigned.IsReference());
    EXPECT_EQ(rule->assigned.text, "True");
    // Refused: an empty line, a line cut off, single spaces around THEN, "=" in place of ":=", and
    // no closing ";".
    for (const char* bad : {"", "IF (", "IF (A.B = C) THEN D.E := F;",
                            "IF (A.B = C)  THEN  D.E = F;", "IF (A.B = C)  THEN  D.E := F"})
        EXPECT_FALSE(ParseDialogRule(bad)) << bad;
}

TEST(DialogRules, TheLicensePageEnablesNextOnceAccepted) {
    // The example license page's rules, as its rule file holds them.
    const std::string rules = JoinCommaText({
        "IF (LicenseMemo.MaxLength = 2147483647)  THEN  AcceptRadio.Enabled := True;",
        "IF (AcceptRadio.Checked = True)  THEN  NextButton.Enabled := True;",
        "IF (AcceptRadio.Checked = False)  THEN  NextButton.Enabled := False;",
        "IF (Nobody.Checked <> True)  THEN  Missing.Enabled := True;",
        "IF (NextButton.Enabled = True)  THEN  Caption.Text := NextButton.Enabled;",
    });
    MapProperties p;
    p.values = {{"LICENSEMEMO.MAXLENGTH", "0"},
                {"ACCEPTRADIO.ENABLED", "False"},
                {"ACCEPTRADIO.CHECKED", "False"},
                {"NEXTBUTTON.ENABLED", "True"},
                {"CAPTION.TEXT", ""}};
    // MaxLength 0 leaves AcceptRadio disabled and the unchecked radio turns NextButton off; the
    // rules run in order, so the last rule then sees NextButton.Enabled already False and leaves
    // the caption empty, although it started as True.
    ApplyDialogRules(rules, p);
    EXPECT_EQ(p.values["ACCEPTRADIO.ENABLED"], "False");
    EXPECT_EQ(p.values["NEXTBUTTON.ENABLED"], "False");
    EXPECT_EQ(p.values["CAPTION.TEXT"], "");
    p.values["LICENSEMEMO.MAXLENGTH"] = "2147483647";
    p.values["ACCEPTRADIO.CHECKED"] = "True";
    // Both conditions now hold, so AcceptRadio is enabled, NextButton is turned on, and the last
    // rule copies NextButton.Enabled's current value into the caption.
    ApplyDialogRules(rules, p);
    EXPECT_EQ(p.values["ACCEPTRADIO.ENABLED"], "True");
    EXPECT_EQ(p.values["NEXTBUTTON.ENABLED"], "True");
    EXPECT_EQ(p.values["CAPTION.TEXT"], "True");  // a reference, read after the earlier rules
    // Rules only assign: a condition that stops holding undoes nothing.
    p.values["LICENSEMEMO.MAXLENGTH"] = "5";
    ApplyDialogRules(rules, p);
    EXPECT_EQ(p.values["ACCEPTRADIO.ENABLED"], "True");
    // Comparisons are exact.
    p.values["ACCEPTRADIO.CHECKED"] = "true";
    p.values["NEXTBUTTON.ENABLED"] = "False";
    // "true" matches neither "True" nor "False", so neither NextButton rule fires and the False
    // set by hand stays.
    ApplyDialogRules(rules, p);
    EXPECT_EQ(p.values["NEXTBUTTON.ENABLED"], "False");
}

// One branding rule for message boxes and page captions: ZEPHLOGO "TRUE" in any
// case drops it; any other value ("-1" included) keeps it.
TEST(WindowTitleRule, TitleAndCaptionFollowTheBrandingFlag) {
    Vars v;
    // With TITLE unset the title is the wizard suffix alone.
    EXPECT_EQ(WizardTitle(v.vars), "Quorvane Wizard");
    v.vars.SetVariable("TITLE", "Product", "Test");
    const struct {
        const char* logo;
        const char* title;
        const char* caption;
        const char* branded;
    } cases[] = {
        {"", "Product - Quorvane Wizard", "Setup - Quorvane Wizard", "Setup - Quorvane Wizard"},
        {"TRUE", "Product", "Setup", "Setup"},
        {"true", "Product", "Setup", "Setup"},
        {"-1", "Product - Quorvane Wizard", "Setup - Quorvane Wizard", "Setup - Quorvane Wizard"},
        {"FALSE", "Product - Quorvane Wizard", "Setup - Quorvane Wizard",
         "Setup - Quorvane Wizard"},
    };
    for (const auto& c : cases) {
        v.vars.SetVariable("ZEPHLOGO", c.logo, "Test");
        EXPECT_EQ(WizardTitle(v.vars), c.title) << c.logo;
        EXPECT_EQ(WizardCaption("Setup", v.vars), c.caption) << c.logo;
        // A caption that already ends in the suffix is not given a second copy when the flag is
        // off, and loses it when the flag is on.
        EXPECT_EQ(WizardCaption("Setup - Quorvane Wizard", v.vars), c.branded) << c.logo;
    }
    // Only the first suffix goes.
    v.vars.SetVariable("ZEPHLOGO", "TRUE", "Test");
    EXPECT_EQ(WizardCaption("A - Quorvane Wizard - Quorvane Wizard", v.vars),
              "A - Quorvane Wizard");
}

}  // namespace
}  // namespace qv
