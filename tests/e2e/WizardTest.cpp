// The wizard on screen: a setup shows the example pages (and a page holding one
// control of every class) as real windows under Wine; the Windows-side driver
// (tests/win/DialogDriver.cpp) checks each page against its dialog file, tabs
// through it and presses a button; the script writes each result to a report.
// Screenshots of every page go to <build>/screenshots/.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ComponentRegistry.h"
#include "FormStream.h"
#include "Harness.h"

namespace qv::e2e {
namespace {

const std::string kHeader = R"(
[Setup]
ProductCode = {5C7E1A2B-3D4E-4F50-8162-738495A6B7C8}
ProductTitle = Wizard Test
[Script]
Set Variable: TITLE | Wizard Test
Set Variable: VERSION | 2.0
)";

struct PageCase {
    const char* page;
    const char* press;              // the caption of the button the driver clicks
    bool confirm;                   // answer Yes to the cancel question
    const char* result;             // what the script reads from its result variable
    std::vector<std::string> want;  // what bound controls show instead of their designed text
};

// One modal page after the other, each ended by another button. Bound controls
// show the variables (TARGETDIR), the license file and the space texts of a
// setup without components.
const PageCase kPages[] = {
    {"welcome", "&Next >", false, "NEXT", {}},
    {"license", "< &Back", false, "BACK", {"LicenseMemo.Text^=QUORVANE EXAMPLE LICENSE AGREEMENT"}},
    {"destination",
     "&Next >",
     false,
     "NEXT",
     {"TargetEdit.Text=C:\\Wizard Test\\", "RequiredSpace.Text=0 bytes",
      "AvailableSpace.Text$= MB"}},
    {"features",
     "< &Back",
     false,
     "BACK",
     {"FeatureSize.Text=0 bytes", "RequiredSpace.Text=0 bytes", "AvailableSpace.Text$= MB"}},
    {"progress", "Cancel", true, "CANCEL", {"StatusText.Text=Copying"}},
    {"finish", "&Finish", false, "NEXT", {}},
    {"allcontrols", "Custom", false, "CUSTOMBUTTON", {}},
};

class WizardTest : public ::testing::Test {
  protected:
    SupportFolderSweeper sweeper;
    ScratchDir dir{"wizard"};

    // The example pages as the win32 build compiled them, and the test page.
    fs::path Resources() {
        const fs::path res = dir / "res";
        fs::create_directories(res);
        for (const auto& e : fs::directory_iterator(Win32Dir() / "forms"))
            fs::copy_file(e.path(), res / e.path().filename());
        const RunResult c = RunHost(
            std::string(QV_HOST_TOOLS_DIR) + "/qvform compile " + std::string(QV_SOURCE_DIR) +
            "/tests/e2e/forms/allcontrols.txt -o " + (res / "allcontrols.dfm").string());
        EXPECT_EQ(c.exitCode, 0) << c.output;
        std::ofstream(res / "allcontrols.dfm.vrof");
        return res;
    }
};

TEST_F(WizardTest, EveryPageIsARealDialogThatEndsWithTheButtonsResult) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    const fs::path report = dir / "report.txt";
    std::string script = kHeader + "Set Variable: REPORT | " + WinPath(report) + R"(
Set Variable: TARGETDIR | C:\Wizard Test\
Set Variable: PROGRESSTEXT | Copying
Set Variable: SKIPIT | TRUE
Set Variable: SKIPRESULT | untouched
Display Dialog: welcome | SKIPRESULT | TRUE | $SKIPIT$ | TRUE | TRUE
Write to Text File: $REPORT$ | skipped=$SKIPRESULT$ | FALSE
)";
    std::string expected = "skipped=untouched\r\n";
    for (const PageCase& c : kPages) {
        script += std::string("Display Dialog: ") + c.page + " | RESULT | TRUE\n" +
                  "Write to Text File: $REPORT$ | " + c.page +
                  "=$RESULT$ handle=$WINDOWHANDLE$ | FALSE\n";
        expected += std::string(c.page) + "=" + c.result + " handle=0\r\n";
    }
    // While a page is up, the script's progress goes out to the workers' shared
    // values before the next command; without one it does not.
    script += R"(Display Dialog: progress | MODE | FALSE
Write to Text File: $REPORT$ | modeless=$MODE$ handle=$WINDOWHANDLE$ | FALSE
Set Variable: PROGRESSTEXT | forty
Set Variable: PROGRESS | 40
Write to Text File: $REPORT$ | republished=$ZEPH_thProgress$/$ZEPH_thMax$ $ZEPH_thProgressText$ | FALSE
Hide Dialog
Set Variable: PROGRESS | 70
Write to Text File: $REPORT$ | hidden handle=$WINDOWHANDLE$ progress=$ZEPH_thProgress$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe", true, Resources()));

    const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    const fs::path handshake = dir / "handshake";
    fs::create_directories(handshake);
    BackgroundWine setup(dir / "setup.exe", {});
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.page);
        std::vector<std::string> args = {WinPath(dir / "res" / (std::string(c.page) + ".dfm")),
                                         "--set",
                                         "TITLE=Wizard Test",
                                         "--set",
                                         "VERSION=2.0",
                                         "--press",
                                         c.press,
                                         "--handshake",
                                         WinPath(handshake)};
        if (c.confirm) args.push_back("--confirm");
        for (const std::string& want : c.want) {
            args.push_back("--want");
            args.push_back(want);
        }
        BackgroundWine driver(Win32Dir() / "tests" / "win" / "dialog_driver.exe", args);
        // Between the checks and the click, the page is photographed.
        const fs::path ready = handshake / (std::string(c.page) + ".ready");
        for (int i = 0; i < 900 && !fs::exists(ready); ++i) ::usleep(100 * 1000);
        if (fs::exists(ready)) {
            RunHost("import -window root " + (shots / (std::string(c.page) + ".png")).string());
            std::ofstream(handshake / (std::string(c.page) + ".shot")) << "shot\n";
        }
        EXPECT_EQ(driver.Wait(120), std::optional<int>(0)) << driver.Output();
    }
    EXPECT_EQ(setup.Wait(60), std::optional<int>(0)) << setup.Output();
    const std::string text = ReadFile(report);
    ASSERT_EQ(text.rfind(expected, 0), 0u) << text;
    const std::string rest = text.substr(expected.size());
    // A modeless page gives NOTMODAL and its window handle; Hide Dialog clears it.
    const std::string prefix = "modeless=NOTMODAL handle=";
    ASSERT_EQ(rest.rfind(prefix, 0), 0u) << rest;
    const std::string handle = rest.substr(prefix.size(), rest.find("\r\n") - prefix.size());
    EXPECT_GT(std::strtoll(handle.c_str(), nullptr, 10), 0) << "the window handle: " << handle;
    EXPECT_EQ(rest.substr(rest.find("\r\n") + 2),
              "republished=40/100 forty\r\nhidden handle=0 progress=40\r\n");
}

// One page of a walk through the example wizard: what the driver checks and does
// on it. The sizes the pages show are those of the files each feature installs,
// named in the steps as {PROGRAM}, {HELP} (the guide without its tutorials),
// {DEFAULT} (the features chosen at first: the program, the guide and its
// tutorials) and {SAMPLESON} (the program and the samples). The progress page holds its first step (25) until the test removes the
// hold file (PROGRESSHOLD) after the page was photographed.
struct WalkPage {
    const char* page;
    std::vector<std::string> args;
};

struct Walk {
    const char* name;
    std::vector<WalkPage> pages;
    std::vector<std::string> report;  // lines the example's report ends with
    int exitCode;                     // 0 installed, 1602 cancelled
};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> kLicenseRead = {
    "--want",   "LicenseMemo.Text^=QUORVANE EXAMPLE LICENSE AGREEMENT",
    "--expect", "AcceptRadio.Enabled=False",
    "--expect", "NextButton.Enabled=False",
    "--scroll", "LicenseMemo",
    "--expect", "AcceptRadio.Enabled=True",
    "--expect", "NextButton.Enabled=False",
    "--click",  "AcceptRadio",
    "--expect", "NextButton.Enabled=True",
    "--press",  "&Next >"};
const std::vector<std::string> kDestination = {
    "--want", "TargetEdit.Text=C:\\Program Files (x86)\\Quorvane Example\\",
    "--want", "RequiredSpace.Text={DEFAULT}",
    "--want", "AvailableSpace.Text$= MB"};
// The features page opens on the first feature, everything but the samples ticked.
const std::vector<std::string> kFeatures = {
    "--want",   "RequiredSpace.Text={DEFAULT}",
    "--want",   "FeatureSize.Text={PROGRAM}",
    "--want",   "FeatureDescription.Text=The program and its libraries.",
    "--want",   "AvailableSpace.Text$= MB",
    "--expect", "FeatureTree.Selected=Program Files",
    "--expect", "FeatureTree.Ticked:Tutorials=True",
    "--expect", "FeatureTree.Ticked:Samples=False"};
const std::vector<std::string> kProgressHeld = {
    "--no-tab-walk",
    "--want",
    "StatusText.Text=Installing Quorvane Example: step 25 of 100",
    "--expect",
    "ProgressBar.Position=25",
    "--expect",
    "ProgressBar.Marquee=False"};

const std::vector<std::string> kNext = {"--press", "&Next >"};
const std::vector<std::string> kCancel = {"--press", "Cancel", "--confirm"};
// What choosing "Entire feature will be unavailable" for Help (and so for its
// Tutorials) and installing Samples shows, once the menu closed.
const std::vector<std::string> kHelpOff = {"--expect", "FeatureTree.Ticked:Help=False",
                                           "--expect", "FeatureTree.Ticked:Tutorials=False",
                                           "--expect", "FeatureTree.Ticked:Program Files=True",
                                           "--expect", "RequiredSpace.Text={PROGRAM}"};
const std::vector<std::string> kSamplesOn = {"--expect", "FeatureTree.Ticked:Samples=True",
                                             "--expect", "FeatureTree.Ticked:Help=False",
                                             "--expect", "RequiredSpace.Text={SAMPLESON}"};
// With the mouse: a click on a label selects its feature without a menu; a click
// on a feature's box opens the menu, except for the program, whose choice is
// locked; the menu's last item is "Entire feature will be unavailable", its first
// "Will be installed on local hard drive".
const std::vector<std::string> kTreeByMouse =
    Join(Join({"--node-icon", "FeatureTree=Program Files", "--no-menu", "--node",
               "FeatureTree=Help", "--no-menu", "--expect", "FeatureTree.Selected=Help", "--expect",
               "FeatureDescription.Text=The user's guide.", "--expect", "FeatureSize.Text={HELP}",
               "--node-icon", "FeatureTree=Help", "--menu-open", "--photo", "features-menu",
               "--menu-click", "LAST"},
              kHelpOff),
         Join({"--node-icon", "FeatureTree=Samples", "--menu-click", "FIRST", "--expect",
               "FeatureTree.Selected=Samples"},
              kSamplesOn));
// With the keyboard: arrows select, the menu key opens the menu (not for the
// locked program), an item's underlined letter chooses it ("&unavailable", "&Entire feature ...
// installed").
const std::vector<std::string> kTreeByKeys =
    Join(Join({"--key", "APPS", "--no-menu", "--key", "DOWN", "--expect",
               "FeatureTree.Selected=Help", "--expect", "FeatureDescription.Text=The user's guide.",
               "--key", "APPS", "--menu-open", "--photo", "features-menu-key", "--menu", "U"},
              kHelpOff),
         Join({"--key", "DOWN*2", "--expect", "FeatureTree.Selected=Samples", "--key", "APPS",
               "--menu", "E"},
              kSamplesOn));

const std::string kUntouched = "license accepted: FALSE, launch: TRUE";
const std::string kAccepted = "license accepted: TRUE, launch: TRUE";
const std::string kDefaultFeatures =
    "features: program TRUE, help TRUE, tutorials TRUE, samples FALSE";
const std::string kChosenFeatures =
    "features: program TRUE, help FALSE, tutorials FALSE, samples TRUE";
const std::string kDefaultTarget = "target: C:\\Program Files (x86)\\Quorvane Example\\";
const std::string kInstallDefault =
    "INSTALL into C:\\Program Files (x86)\\Quorvane Example\\, cancelled: FALSE";

const Walk kWalks[] = {
    {"next through every page",
     {{"welcome", kNext},
      {"license", kLicenseRead},
      {"destination", Join(Join(kDestination, {"--type", "TargetEdit=C:\\Apps\\Example", "--expect",
                                               "TargetEdit.Text=C:\\Apps\\Example"}),
                           kNext)},
      {"features", Join(Join(kFeatures, kTreeByMouse), kNext)},
      {"progress", kProgressHeld},
      {"finish",
       {"--click", "LaunchCheck", "--expect", "LaunchCheck.Checked=False", "--press", "&Finish"}}},
     {"wizard ended with NEXT", "target: C:\\Apps\\Example\\", kAccepted, kChosenFeatures,
      "INSTALL into C:\\Apps\\Example\\, cancelled: FALSE", "changes applied: COMPLETE",
      "finish page: NEXT, launch: FALSE"},
     0},
    {"back keeps what was typed and accepted",
     {{"welcome", kNext},
      {"license", kLicenseRead},
      {"destination", Join(kDestination, {"--type", "TargetEdit=D:\\Kept", "--press", "< &Back"})},
      {"license",
       {"--want", "LicenseMemo.Text^=QUORVANE", "--want", "NextButton.Default=any", "--want",
        "BackButton.Default=any", "--want", "AcceptRadio.Enabled=True", "--want",
        "AcceptRadio.Checked=True", "--want", "DeclineRadio.Checked=False", "--want",
        "NextButton.Enabled=True", "--press", "&Next >"}},
      {"destination",
       {"--want", "TargetEdit.Text=D:\\Kept", "--want", "NextButton.Default=any", "--want",
        "BackButton.Default=any", "--want", "RequiredSpace.Text={DEFAULT}", "--want",
        "AvailableSpace.Text=", "--press", "Cancel", "--confirm"}}},
     {"wizard ended with CANCEL", "target: D:\\Kept\\", kAccepted, kDefaultFeatures},
     1602},
    {"cancel on the welcome page",
     {{"welcome", kCancel}},
     {"wizard ended with CANCEL", kDefaultTarget, kUntouched, kDefaultFeatures},
     1602},
    {"cancel on the license page, not accepted",
     {{"welcome", kNext}, {"license", Join({"--want", "LicenseMemo.Text^=QUORVANE"}, kCancel)}},
     {"wizard ended with CANCEL", kDefaultTarget, kUntouched, kDefaultFeatures},
     1602},
    {"cancel on the destination page",
     {{"welcome", kNext}, {"license", kLicenseRead}, {"destination", Join(kDestination, kCancel)}},
     {"wizard ended with CANCEL", kDefaultTarget, kAccepted, kDefaultFeatures},
     1602},
    {"cancel on the features page after unticking",
     {{"welcome", kNext},
      {"license", kLicenseRead},
      {"destination", Join(kDestination, kNext)},
      {"features", Join(Join(kFeatures, kTreeByMouse), kCancel)}},
     {"wizard ended with CANCEL", kDefaultTarget, kAccepted, kChosenFeatures},
     1602},
    {"cancel on the progress page",
     {{"welcome", kNext},
      {"license", kLicenseRead},
      {"destination", Join(kDestination, kNext)},
      {"features", Join(kFeatures, kNext)},
      {"progress", Join(kProgressHeld, kCancel)}},
     {"wizard ended with NEXT", kDefaultTarget, kAccepted, kDefaultFeatures,
      "INSTALL into C:\\Program Files (x86)\\Quorvane Example\\, cancelled: TRUE",
      "changes applied: CANCEL"},
     1602},
    {"keyboard only",
     {{"welcome", {"--expect", "NextButton.Focused=True", "--key", "ENTER"}},
      {"license",
       {"--want",
        "LicenseMemo.Text^=QUORVANE",
        "--no-tab-walk",
        "--expect",
        "LicenseMemo.Focused=True",
        "--key",
        "PGDN*8",
        "--expect",
        "AcceptRadio.Enabled=True",
        "--key",
        "TAB",
        "--expect",
        "DeclineRadio.Focused=True",
        "--key",
        "UP",
        "--expect",
        "AcceptRadio.Checked=True",
        "--expect",
        "NextButton.Enabled=True",
        "--key",
        "ENTER"}},
      {"destination", Join(kDestination, {"--no-tab-walk", "--expect", "TargetEdit.Focused=True",
                                          "--key", "ENTER"})},
      {"features", Join(Join(kFeatures, {"--no-tab-walk", "--expect", "FeatureTree.Focused=True"}),
                        Join(kTreeByKeys, {"--key", "ENTER"}))},
      {"progress", kProgressHeld},
      {"finish",
       {"--no-tab-walk", "--expect", "NextButton.Focused=True", "--key", "TAB", "--expect",
        "LaunchCheck.Focused=True", "--key", "SPACE", "--expect", "LaunchCheck.Checked=False",
        "--key", "ENTER"}}},
     {"wizard ended with NEXT", kDefaultTarget, kAccepted, kChosenFeatures, kInstallDefault,
      "changes applied: COMPLETE", "finish page: NEXT, launch: FALSE"},
     0},
};

// The example setup (examples/example.qvs with the stock pages) walked page by
// page by the driver, with the mouse and with the keyboard only; the script's
// report gives the variables the pages wrote and the component states. A walk
// that installs is followed by a silent removal through the uninstall entry's
// command line, so that every walk starts on a machine without the product.
TEST_F(WizardTest, ExampleWizardWalks) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    const fs::path res = dir / "res";
    fs::create_directories(res);
    for (const auto& e : fs::directory_iterator(Win32Dir() / "forms"))
        fs::copy_file(e.path(), res / e.path().filename());
    // The example as the win32 build put it together, with the product files it names.
    fs::copy(Win32Dir() / "example" / "product", dir / "product", fs::copy_options::recursive);
    ASSERT_TRUE(
        BuildSetup(ReadFile(Win32Dir() / "example" / "example.qvs"), dir / "setup.exe", true, res));
    const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    const auto bytes = [&](std::initializer_list<const char*> folders) {
        int64_t n = 0;
        for (const char* folder : folders)
            for (const auto& e : fs::recursive_directory_iterator(dir / "product" / folder))
                if (e.is_regular_file()) n += static_cast<int64_t>(e.file_size());
        return SizeText(n);
    };
    const std::pair<std::string, std::string> sizes[] = {
        {"{PROGRAM}", bytes({"program"})},
        {"{HELP}", bytes({"help"})},
        {"{DEFAULT}", bytes({"program", "help", "tutorials"})},
        {"{SAMPLESON}", bytes({"program", "samples"})}};
    const auto withSizes = [&](std::string arg) {
        for (const auto& [name, text] : sizes)
            if (size_t at = arg.find(name); at != std::string::npos) arg.replace(at, name.size(), text);
        return arg;
    };
    int walkNumber = 0;
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        ++walkNumber;
        const fs::path handshake = dir / ("walk" + std::to_string(walkNumber));
        fs::create_directories(handshake);
        const fs::path hold = handshake / "hold.ini";
        std::ofstream(hold) << "[Hold]\r\nStep25=TRUE\r\n";
        fs::remove(dir / "report.txt");
        BackgroundWine setup(dir / "setup.exe", {"PROGRESSHOLD=" + WinPath(hold)});
        for (const WalkPage& p : walk.pages) {
            SCOPED_TRACE(p.page);
            std::vector<std::string> args = {WinPath(res / (std::string(p.page) + ".dfm")),
                                             "--set",
                                             "TITLE=Quorvane Example",
                                             "--set",
                                             "VERSION=1.0.0",
                                             "--handshake",
                                             WinPath(handshake)};
            for (const std::string& arg : p.args) args.push_back(withSizes(arg));
            BackgroundWine driver(Win32Dir() / "tests" / "win" / "dialog_driver.exe", args);
            // The driver asks for photographs (NAME.ready), the page's own last.
            const fs::path ready = handshake / (std::string(p.page) + ".ready");
            bool pageShot = false;
            for (int i = 0; i < 600 && !pageShot; ++i) {
                for (const auto& e : fs::directory_iterator(handshake)) {
                    if (e.path().extension() != ".ready") continue;
                    const std::string name = e.path().stem().string();
                    RunHost("import -window root " +
                            (shots / ("walk" + std::to_string(walkNumber) + "-" + name + ".png"))
                                .string());
                    pageShot = pageShot || e.path() == ready;
                    fs::remove(e.path());
                    std::ofstream(handshake / (name + ".shot")) << "shot\n";
                }
                if (!pageShot) ::usleep(100 * 1000);
            }
            EXPECT_EQ(driver.Wait(120), std::optional<int>(0)) << driver.Output();
            for (const auto& e : fs::directory_iterator(handshake))
                if (e.path().extension() == ".shot") fs::remove(e.path());
            if (std::string(p.page) == "progress") fs::remove(hold);
        }
        EXPECT_EQ(setup.Wait(120), std::optional<int>(walk.exitCode)) << setup.Output();
        std::string expected;
        for (const std::string& line : walk.report) expected += line + "\r\n";
        const std::string report = ReadFile(dir / "report.txt");
        ASSERT_GE(report.size(), expected.size()) << report;
        EXPECT_EQ(report.substr(report.size() - expected.size()), expected) << report;
        if (walk.exitCode == 0) {
            const RunResult removed = RunWine(dir / "setup.exe", {"/s", "REMOVE=TRUE", "MODIFY=FALSE"}, 180);
            ASSERT_EQ(removed.exitCode, 0) << removed.output;
        }
    }
}

// A page of its own (a text form of tests/e2e/forms), driven as a user would;
// the script reports the variables the page wrote.
struct SinglePage {
    const char* name;
    const char* form;
    const char* setup;                // script lines before the page is shown
    const char* report;               // what the script writes after it, and expects
    std::vector<std::string> driver;  // the driver's checks and steps
    std::vector<std::string> photos;  // taken on the driver's --photo, then the page's own
    const char* expected;
};

const SinglePage kSinglePages[] = {
    // A masked serial number typed key by key: letters are refused, the printed
    // dash is taken as read, the last digit moves the focus on to the next field.
    {"masked serial number",
     "serial",
     "",
     "serial=[$SERIAL$] owner=[$OWNER$] result=$RESULT$",
     {"--want",   "SerialEdit.Text=____-____",
      "--expect", "SerialEdit.Focused=True",
      "--keys",   "12ab",
      "--expect", "SerialEdit.Text=12__-____",
      "--expect", "SerialEdit.Focused=True",
      "--photo",  "serial-partial",
      "--keys",   "3-45x678Ann",
      "--expect", "SerialEdit.Text=1234-5678",
      "--expect", "OwnerEdit.Focused=True",
      "--expect", "OwnerEdit.Text=Ann"},
     {"serial-partial", "serial"},
     "serial=[1234-5678] owner=[Ann] result=NEXT"},
    // The shell combo shows its folder's path from the drive down and moves up it
    // with the arrows (with its list open, the path follows once the list has
    // closed); Enter in the folder list opens the selected folder (and does not
    // press the default button).
    {"folder controls by keys",
     "folders",
     "Set Variable: SHELLDIR | C:\\windows\\system32\\\nSet Variable: FOLDER | C:\\windows\\\n",
     "shell=[$SHELLDIR$] folder=[$FOLDER$] result=$RESULT$",
     {"--expect", "FolderCombo.Focused=True",
      "--expect", "FolderCombo.Text=    system32",
      "--expect", "FolderCombo.Items*=|  windows|    system32",
      "--photo",  "folders-combo",
      "--key",    "F4",
      "--key",    "UP",
      "--expect", "FolderCombo.Text=  windows",
      "--expect", "FolderCombo.Items*=|    system32",
      "--photo",  "folders-combo-open",
      "--key",    "ENTER",
      "--expect", "FolderCombo.Text=  windows",
      "--expect", "FolderCombo.Items!=system32",
      "--key",    "TAB",
      "--expect", "FolderList.Focused=True",
      "--expect", "FolderList.Items*=|    system32",
      "--key",    "HOME",
      "--key",    "ENTER",
      "--expect", "FolderList.Text=C:\\",
      "--expect", "FolderList.Items*=|  windows",
      "--expect", "FolderList.Items!=    system32",
      "--expect", "FolderList.Focused=True"},
     {"folders-combo", "folders-combo-open", "folders"},
     "shell=[C:\\windows\\] folder=[C:\\] result=NEXT"},
    // A tree's designed nodes, open and with their texts expanded; the selected
    // node's text goes into the variable.
    {"designed tree nodes",
     "nodes",
     "",
     "node=[$NODE$] result=$RESULT$",
     {"--node", "FileTree=Wizard Test files", "--expect", "FileTree.Selected=Wizard Test files",
      "--key", "DOWN", "--expect", "FileTree.Selected=Program", "--node", "FileTree=Help for 2.0",
      "--node", "FileTree=bin", "--expect", "FileTree.Selected=bin"},
     {"nodes"},
     "node=[bin] result=NEXT"},
};

TEST_F(WizardTest, SinglePagesDrivenLikeAUser) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    const fs::path shots = fs::path(QV_BUILD_DIR) / "screenshots";
    fs::create_directories(shots);
    for (const SinglePage& page : kSinglePages) {
        SCOPED_TRACE(page.name);
        ScratchDir pageDir("keys");
        const fs::path res = pageDir / "res";
        fs::create_directories(res);
        const fs::path dfm = res / (std::string(page.form) + ".dfm");
        const RunResult c = RunHost(std::string(QV_HOST_TOOLS_DIR) + "/qvform compile " +
                                    std::string(QV_SOURCE_DIR) + "/tests/e2e/forms/" + page.form +
                                    ".txt -o " + dfm.string());
        ASSERT_EQ(c.exitCode, 0) << c.output;
        std::ofstream(res / (std::string(page.form) + ".dfm.vrof"));
        const fs::path report = pageDir / "report.txt";
        const std::string script = kHeader + "Set Variable: REPORT | " + WinPath(report) + "\n" +
                                   page.setup + "Display Dialog: " + page.form +
                                   " | RESULT | TRUE\nWrite to Text File: $REPORT$ | " +
                                   page.report + " | FALSE\n";
        ASSERT_TRUE(BuildSetup(script, pageDir / "setup.exe", true, res));
        const fs::path handshake = pageDir / "handshake";
        fs::create_directories(handshake);
        std::vector<std::string> args = {WinPath(dfm), "--set", "TITLE=Wizard Test", "--handshake",
                                         WinPath(handshake)};
        args.insert(args.end(), page.driver.begin(), page.driver.end());
        args.insert(args.end(), {"--press", "&Next >"});
        BackgroundWine setup(pageDir / "setup.exe", {});
        BackgroundWine driver(Win32Dir() / "tests" / "win" / "dialog_driver.exe", args);
        for (const std::string& name : page.photos) {
            const fs::path ready = handshake / (name + ".ready");
            for (int i = 0; i < 900 && !fs::exists(ready); ++i) ::usleep(100 * 1000);
            ASSERT_TRUE(fs::exists(ready)) << name << "\n" << driver.Output();
            RunHost("import -window root " + (shots / (name + ".png")).string());
            std::ofstream(handshake / (name + ".shot")) << "shot\n";
        }
        EXPECT_EQ(driver.Wait(120), std::optional<int>(0)) << driver.Output();
        EXPECT_EQ(setup.Wait(60), std::optional<int>(0)) << setup.Output();
        EXPECT_EQ(ReadFile(report), std::string(page.expected) + "\r\n");
    }
}

TEST_F(WizardTest, SilentRunAnswersNextAndNotModalWithoutAWindowHandle) {
    const fs::path report = dir / "report.txt";
    const std::string script = kHeader + "Set Variable: REPORT | " + WinPath(report) + R"(
Wizard Loop
    Display Dialog: welcome | WIZARD | TRUE
    Display Dialog: allcontrols | WIZARD | TRUE
End
Write to Text File: $REPORT$ | loop=$WIZARD$ handle=$WINDOWHANDLE$ | FALSE
Display Dialog: progress | MODE | FALSE
Write to Text File: $REPORT$ | modeless=$MODE$ handle=$WINDOWHANDLE$ | FALSE
)";
    ASSERT_TRUE(BuildSetup(script, dir / "setup.exe", true, Resources()));
    RunResult r = RunWine(dir / "setup.exe", {"/s"}, 120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadFile(report), "loop=NEXT handle=0\r\nmodeless=NOTMODAL handle=0\r\n");
}

// A dialog file holding one child object, with the properties given.
std::string DialogWith(const std::string& className, std::vector<forms::FormProperty> properties,
                       size_t copies = 1) {
    forms::FormObject root;
    root.className = "TPoolTemplate";
    root.name = "BadPage";
    for (size_t i = 0; i < copies; ++i) {
        forms::FormObject child;
        child.className = className;
        child.name = "Control" + std::to_string(i);
        child.properties = properties;
        root.children.push_back(child);
    }
    return forms::WriteDialogFile(root);
}

TEST_F(WizardTest, BadDialogFilesEndStartUpWithTheirMessage) {
    using forms::FormValue;
    const struct {
        const char* name;
        std::string dfm;  // empty: no dialog file at all
        bool rules;       // the rule file is there
        const char* message;
    } cases[] = {
        {"unknown class", DialogWith("TFancyWidget", {}), true,
         "BadPage.Control0: unknown component class TFancyWidget"},
        {"property of the wrong type", DialogWith("TButton", {{"Left", FormValue::Text("ten")}}),
         true, "property Left must be an integer, not a string"},
        {"ten thousand controls", DialogWith("TLabel", {}, 10000), true,
         "has more than 2000 controls"},
        {"picture that is not an image",
         DialogWith("TImage", {{"Picture.Data",
                                [] {
                                    FormValue v = FormValue::Of(forms::ValueType::Binary);
                                    v.bytes = std::string("\x07TBitmap\x05\0\0\0hello", 17);
                                    return v;
                                }()}}),
         true, "is not an image of a known format"},
        {"no rule file", DialogWith("TLabel", {}), false, "Cannot read the rule file"},
        {"no dialog file", "", true, "Cannot read the dialog file"},
    };
    const std::string script = kHeader + "Display Dialog: welcome | R | TRUE\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir caseDir("baddialog");
        const fs::path res = caseDir / "res";
        fs::create_directories(res);
        if (!c.dfm.empty()) std::ofstream(res / "welcome.dfm", std::ios::binary) << c.dfm;
        if (c.rules) std::ofstream(res / "welcome.dfm.vrof");
        std::ofstream(res / "other.txt") << "the archive is never empty\n";
        ASSERT_TRUE(BuildSetup(script, caseDir / "setup.exe", true, res));
        // Silent: no message box; exit code 11 and the cause in the setup log.
        const fs::path log = caseDir / "setup.log";
        const RunResult silent = RunWine(caseDir / "setup.exe", {"/s", "/l=" + WinPath(log)}, 120);
        EXPECT_EQ(silent.exitCode, 11) << silent.output;
        EXPECT_NE(ReadUtf16File(log).find(c.message), std::string::npos) << ReadUtf16File(log);
        if (!HaveDisplay()) continue;
        // With a user: the message box names the file and the fault.
        BackgroundWine setup(caseDir / "setup.exe", {});
        const RunResult box =
            RunWine(Win32Dir() / "tests" / "win" / "dialog_driver.exe", {"--message"}, 120);
        EXPECT_EQ(box.exitCode, 0) << box.output;
        EXPECT_NE(box.output.find(c.message), std::string::npos) << box.output;
        EXPECT_EQ(setup.Wait(60), std::optional<int>(11)) << setup.Output();
    }
}

}  // namespace
}  // namespace qv::e2e
