// "Run Light Mode Setup" through the interpreter, under Wine. The engine whose
// stub goes in front of the image is a copy of qvargs (with a vro.lib beside
// it), so the child is qvargs followed by the image bytes: it records its
// arguments beside itself and ends with the code it is given. The child that is
// a real setup is the end-to-end test's.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <thread>

#include "DispatchTable.h"
#include "ImageListPool.h"
#include "LightModeSetup.h"
#include "PeImage.h"
#include "Processes.h"
#include "RunFixture.h"
#include "TestProgramFiles.h"
#include "TextUtil.h"

namespace qv {
namespace {

using test::Cmd;
using test::FixtureCommand;
using test::ReadText;
using test::WaitFor;

const char kImage[] = "bare script image";
const char kLibrary[] = "the engine's archive library";

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class LightHost : public test::RecordingHost {
  public:
    explicit LightHost(ScriptVariables& vars) : pool(vars) {}
    TImageListPool* HostForm() override { return &pool; }
    TImageListPool pool;
};

class LightModeSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterLightModeSetupCommand(dispatch);
        RegisterDataCommands(dispatch);
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        const std::string root = std::string(temp) + "qv light mode\\";
        CreateDirectoryA(root.c_str(), nullptr);
        folder = root + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        engineFolder = folder + "engine\\";
        childFolder = folder + "child folder\\";
        for (const std::string& f : {folder, engineFolder, childFolder})
            CreateDirectoryA(f.c_str(), nullptr);
        const std::string engine = engineFolder + "quorvane.exe";
        ASSERT_TRUE(
            CopyFileA((test::OwnProgramFolder() + "qvargs.exe").c_str(), engine.c_str(), FALSE));
        WriteText(engineFolder + "vro.lib", kLibrary);
        const std::optional<uint64_t> stub = PeStubSize(ReadText(engine));
        ASSERT_TRUE(stub);
        SetLightModeEngine(TLightModeEngine{std::wstring(engine.begin(), engine.end()), *stub});
        child = childFolder + "child.exe";
        Reset();
    }
    void TearDown() override {
        SetLightModeEngine(std::nullopt);
        TerminateProcessByName("child.exe");
    }
    // The bare image alone in the child's folder.
    void Reset() {
        for (const char* name : {"child.exe.nox", "child.exe.to", "vro.lib", "qvargs.txt"})
            DeleteFileA((childFolder + name).c_str());
        WriteText(child, kImage);
    }
    void Run(const std::vector<FixtureCommand>& commands) {
        std::vector<FixtureCommand> script = {Cmd("Set Variable", {"RESULT", "unset"}),
                                              Cmd("Set Variable", {"ABORTEDONERROR", "TRUE"})};
        script.insert(script.end(), commands.begin(), commands.end());
        exitCode = RunScript(test::RoundTrip(test::MakeImage(script)), vars, host, dispatch,
                             "C:\\support\\setup.msi");
    }
    void RunChild(const std::string& image, const std::string& arguments, const std::string& wait,
                  const std::string& result = "RESULT") {
        Run({Cmd("Run Light Mode Setup", {image, result, arguments, wait})});
    }
    std::string Get(const std::string& name) { return vars.GetVariable(name); }
    // F is the bare image again and the run's other files are gone.
    bool Restored() {
        return ReadText(child) == kImage && !Exists(child + ".nox") && !Exists(child + ".to") &&
               !Exists(childFolder + "vro.lib");
    }
    bool Runnable() {
        return ReadText(child).substr(0, 2) == "MZ" && ReadText(child + ".nox") == kImage &&
               ReadText(childFolder + "vro.lib") == kLibrary;
    }
    std::vector<std::string> Recorded() { return SplitLines(ReadText(childFolder + "qvargs.txt")); }

    TVariableManager store;
    ScriptVariables vars{store};
    LightHost host{vars};
    TDispatchTable dispatch;
    int exitCode = 0;
    std::string folder, engineFolder, childFolder, child;
};

TEST_F(LightModeSetup, WaitedChildReportsItsExitCodeAndTheFilesAreRestored) {
    const struct {
        const char* label;
        const char* arguments;
        const char* wait;
        const char* result;
    } cases[] = {
        {"waited", "\"a b\" /exit=7", "TRUE", "7"},
        {"waited, -1 spelling", "/exit=314", "-1", "314"},
        {"waited, lower case", "/exit=0", "true", "0"},
    };
    for (const auto& c : cases) {
        Reset();
        RunChild(child, c.arguments, c.wait);
        EXPECT_EQ(Get("RESULT"), c.result) << c.label;
        EXPECT_TRUE(Restored()) << c.label;
        EXPECT_TRUE(host.errors.empty()) << c.label;
    }
    // The arguments reached the child, a pair of backslashes as one.
    Reset();
    RunChild(child, "\"x y\" C:\\\\dir", "TRUE");
    const auto args = Recorded();
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], "x y");
    EXPECT_EQ(args[2], "C:\\dir");
}

TEST_F(LightModeSetup, NotWaitedChildKeepsItsFilesUntilItEnds) {
    // The wait flag is read as written: a variable reference does not wait.
    Run({Cmd("Set Variable", {"WAIT", "TRUE"}),
         Cmd("Run Light Mode Setup", {child, "RESULT", "/sleep=3000", "$WAIT$"})});
    EXPECT_EQ(Get("RESULT"), "259");
    EXPECT_TRUE(Runnable());  // the child runs from F with the library beside it
    EXPECT_TRUE(WaitFor([this] { return Restored(); }, 15000));
}

TEST_F(LightModeSetup, RefusedImagesGiveMinusOneAndStartNothing) {
    WriteText(childFolder + "child.img", kImage);
    const struct {
        const char* label;
        std::string image;
    } cases[] = {
        {"missing", childFolder + "missing.exe"},
        {"not a program file name", childFolder + "child.img"},
    };
    for (const auto& c : cases) {
        RunChild(c.image, "/exit=5", "TRUE");
        EXPECT_EQ(Get("RESULT"), "-1") << c.label;
        EXPECT_FALSE(Exists(c.image + ".nox")) << c.label;
        EXPECT_FALSE(Exists(childFolder + "vro.lib")) << c.label;
        EXPECT_FALSE(Exists(childFolder + "qvargs.txt")) << c.label;
    }
    EXPECT_EQ(ReadText(childFolder + "child.img"), kImage);
    // Each refusal is in the log, naming the file.
    for (const char* name : {"missing.exe", "child.img"}) {
        bool logged = false;
        for (const std::string& line : host.log)
            logged = logged || (line.find("Light-mode setup") != std::string::npos &&
                                line.find(name) != std::string::npos);
        EXPECT_TRUE(logged) << name;
    }
}

TEST_F(LightModeSetup, EmptyResultRunsTheChildWithoutStoring) {
    RunChild(child, "/exit=9", "TRUE", "");
    EXPECT_EQ(Recorded().size(), 2u);  // the child ran
    EXPECT_EQ(Get("RESULT"), "unset");
    EXPECT_TRUE(Restored());
}

// A run cut short left F runnable beside the saved image: the next run starts
// from the saved image and restores it.
TEST_F(LightModeSetup, SavedImageOfARunCutShortIsKept) {
    WriteText(child, "MZ runnable form left behind");
    WriteText(child + ".nox", kImage);
    RunChild(child, "/exit=3", "TRUE");
    EXPECT_EQ(Get("RESULT"), "3");
    EXPECT_TRUE(Restored());
}

// Beside the engine itself the library is the engine's own.
TEST_F(LightModeSetup, EnginesOwnLibraryStays) {
    const std::string image = engineFolder + "child.exe";
    WriteText(image, kImage);
    RunChild(image, "/exit=4", "TRUE");
    EXPECT_EQ(Get("RESULT"), "4");
    EXPECT_EQ(ReadText(engineFolder + "vro.lib"), kLibrary);
    EXPECT_EQ(ReadText(image), kImage);
}

TEST_F(LightModeSetup, CancelledWaitLeavesTheChildRunningWithItsFiles) {
    std::thread cancel([this] {
        Sleep(500);
        vars.SetVariable("ZEPH_IsCancelled", "TRUE", "test");
        PostMessageA(host.pool.Window(), WM_NULL, 0, 0);
    });
    RunChild(child, "/sleep=20000", "TRUE");
    cancel.join();
    EXPECT_EQ(Get("RESULT"), "-314");
    EXPECT_GT(CountProcesses("child.exe"), 0u);  // the child runs on
    EXPECT_TRUE(Runnable());
    // Once it ends, its files go back.
    TerminateProcessByName("child.exe");
    EXPECT_TRUE(WaitFor([this] { return Restored(); }, 15000));
}

}  // namespace
}  // namespace qv
