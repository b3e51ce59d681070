// The authoring tools as an author meets them on the command line: each case
// runs the real program on files made for it and checks its exit code and what
// it printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ImageFixture.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The exit code stays -1 when the child did not exit normally, for instance when a signal ended
// it.
struct Result {
    int code = -1;
    std::string out, err;
};

// The whole file is read as bytes; a file that does not exist reads as an empty string.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parent folders are made first, so tests can write nested paths in one call.
void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a program (no shell) in the folder; stdout goes to stdoutPath when given.
Result Exec(const std::vector<std::string>& args, const fs::path& cwd,
            const std::map<std::string, std::string>& env = {},
            const std::string& stdoutPath = "") {
    // Output goes to files in the working folder rather than pipes, so the parent can simply wait
    // for the child without draining anything.
    const fs::path out = cwd / ".stdout", err = cwd / ".stderr";
    std::vector<char*> argv;
    // The pointers come from args, which outlives the child's execv call; execv needs the list to
    // end with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string outPath = stdoutPath.empty() ? out.string() : stdoutPath;
    const pid_t pid = ::fork();
    // In the child, the extra variables are set only in its own environment, so the test process's
    // environment never changes.
    if (pid == 0) {
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        // The files are opened before chdir, so their paths resolve from the test process's
        // folder, the same base from which cwd was given.
        const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit code 126 marks a failed setup and 127 a failed execv, so either shows up as a wrong
        // code in the test. execv runs argv[0] as a path, with no shell and no PATH search.
        if (o < 0 || e < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // When stdout was sent to another path, out is left empty instead of reading a stale file.
    if (stdoutPath.empty()) r.out = Read(out);
    r.err = Read(err);
    return r;
}

// Paths of the four built tools, taken from compile-time definitions.
const std::string kQvscript = QVSCRIPT, kQvpack = QVPACK, kQvdump = QVDUMP, kQvform = QVFORM;

const std::string kSource =
    "[Setup]\n"
    "ProductCode = {6B0E3C52-8F1D-4A57-9C2E-3D4F5A6B7C80}\n"
    "ProductTitle = Tools Test\n"
    "[Script]\n"
    "Set Variable: A | 1\n"
    "Terminate with Exit Code: $A$\n";

const std::string kForm =
    "object Page: TPoolTemplate\n"
    "  Caption = 'Welcome'\n"
    "end\n";

// 0x600 is 1536 bytes; the stub is padded with zeros to this size.
constexpr size_t kStubSize = 0x600;

class ToolsCli : public testing::Test {
  protected:
    // Each test gets an empty folder named after it, with good.img built from kSource. If that
    // build fails, the ASSERT stops the test before its body runs.
    void SetUp() override {
        dir_ =
            fs::path(QV_TEST_WORK) / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Write(dir_ / "good.qvs", kSource);
        ASSERT_EQ(Exec({kQvscript, "good.qvs", "-o", "good.img"}, dir_).code, 0);
        image_ = Read(dir_ / "good.img");
        // A fake engine stands in for quorvane.exe, with vro.lib beside it. The packing tests
        // expect vro.lib to be copied next to the setup without passing --vrolib.
        std::string stub = test::MakePe(0x200, 0x200, 0x400, 0x200);
        stub.resize(kStubSize, '\0');
        Write(dir_ / "engine/quorvane.exe", stub);
        Write(dir_ / "engine/vro.lib", "the archive library");
        stub_ = stub;
    }

    // Every call passes the stub, so cases only add the options under test.
    Result Pack(const std::vector<std::string>& more,
                const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> args = {kQvpack, "--stub", "engine/quorvane.exe"};
        args.insert(args.end(), more.begin(), more.end());
        return Exec(args, dir_, env);
    }

    // The entry paths of a 7-Zip archive, as 7zz lists them.
    std::set<std::string> Entries(const fs::path& archive) {
        const Result r =
            Exec({"/usr/bin/7zz", "l", "-slt", "--", fs::absolute(archive).string()}, dir_);
        EXPECT_EQ(r.code, 0) << r.err;
        std::set<std::string> paths;
        std::istringstream lines(r.out);
        bool entries = false;  // the archive's own "Path =" comes before the "----------" line
        for (std::string line; std::getline(lines, line);) {
            if (line == "----------") entries = true;
            // rfind(..., 0) == 0 tests for a prefix; substr(7) drops "Path = ".
            if (entries && line.rfind("Path = ", 0) == 0) paths.insert(line.substr(7));
        }
        return paths;
    }

    fs::path dir_;
    std::string image_, stub_;
};

// Help and version exit 0 with nothing on stderr. Calling a tool with nothing, or with an unknown
// option, exits 2, and the message starts with "<tool>: " and shows the usage.
TEST_F(ToolsCli, EveryToolAnswersHelpAndVersionAndExplainsMisuse) {
    for (const std::string& tool : {kQvscript, kQvpack, kQvdump, kQvform}) {
        const std::string name = fs::path(tool).filename().string();
        const Result help = Exec({tool, "--help"}, dir_);
        EXPECT_EQ(help.code, 0) << name;
        EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("Exit codes"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "") << name;

        const Result version = Exec({tool, "--version"}, dir_);
        EXPECT_EQ(version.code, 0) << name;
        EXPECT_EQ(version.out, name + " " + QV_VERSION + "\n");

        const Result none = Exec({tool}, dir_);
        EXPECT_EQ(none.code, 2) << name;
        EXPECT_EQ(none.err.rfind(name + ": ", 0), 0u) << none.err;
        EXPECT_NE(none.err.find("usage: " + name), std::string::npos) << none.err;
        EXPECT_EQ(none.out, "") << name;

        const Result unknown = Exec({tool, "--frobnicate", "x"}, dir_);
        EXPECT_EQ(unknown.code, 2) << name << ": " << unknown.err;
    }
}

// Each tool refuses a folder in any file argument with exit 1 and this exact message. The final
// check shows that qvpack created no output folder.
TEST_F(ToolsCli, AFolderGivenAsInputIsRefusedByName) {
    fs::create_directories(dir_ / "folder.in");
    const std::string refused = ": folder.in: is a folder, not a file\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{kQvscript, "folder.in", "-o", "x.img"}, "qvscript" + refused},
        {{kQvdump, "folder.in"}, "qvdump" + refused},
        {{kQvform, "compile", "folder.in", "-o", "x.dfm"}, "qvform" + refused},
        {{kQvform, "text", "folder.in"}, "qvform" + refused},
        {{kQvpack, "--stub", "engine/quorvane.exe", "--image", "folder.in", "-o", "o/s.exe"},
         "qvpack" + refused},
        {{kQvpack, "--stub", "folder.in", "--image", "good.img", "-o", "o/s.exe"},
         "qvpack" + refused},
        {{kQvscript, "good.qvs", "-o", "folder.in"}, "qvscript" + refused},
    };
    for (const auto& c : cases) {
        const Result r = Exec(c.args, dir_);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(fs::exists(dir_ / "o")) << "qvpack wrote a setup for a wrong input";
}

TEST_F(ToolsCli, ErrorsReadToolFileLineMessageWithLinesFromOne) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* file;
        std::string content;
        std::vector<std::string> args;
        std::string err;  // the start of the first line
    } cases[] = {
        {"junk.qvs",
         "junk\n",
         {kQvscript, "junk.qvs", "-o", "x.img"},
         "qvscript: junk.qvs:1: text before the first [section]\n"},
        {"bomjunk.qvs",
         bom + "junk\n",
         {kQvscript, "bomjunk.qvs", "-o", "x.img"},
         "qvscript: bomjunk.qvs:1: text before the first [section]\n"},
        {"open.qvs",
         kSource + "If: A | 0 | 1\nWhile: A | 0 | 2\nWend\n",
         {kQvscript, "open.qvs", "-o", "x.img"},
         "qvscript: open.qvs:7: Insufficient END statements\n"},
        {"closers.qvs",
         kSource + "Repeat\nUntil: A | 0 | 1\nUntil: A | 0 | 1\n",
         {kQvscript, "closers.qvs", "-o", "x.img"},
         "qvscript: closers.qvs:9: Too many UNTIL statements\n"},
        {"break.qvs",
         kSource + "Break\n",
         {kQvscript, "break.qvs", "-o", "x.img"},
         "qvscript: break.qvs:7: Break not allowed outside of LOOP scope\n"},
        {"broken.txt",
         "object Page: TPoolTemplate\n  Caption = 'open\nend\n",
         {kQvform, "compile", "broken.txt", "-o", "x.dfm"},
         "qvform: broken.txt:2: unterminated string\n"},
        {"cut.dfm",
         std::string("\xFF\x0A\x00", 3),
         {kQvform, "text", "cut.dfm"},
         "qvform: cut.dfm: Invalid stream format"},
        {"damaged.img",
         "Set Variable\r\n",
         {kQvdump, "damaged.img"},
         "qvdump: damaged.img: Damaged script image: section 1 (command names), line 1:"},
        {"missing.qvs",
         "",
         {kQvscript, "nowhere.qvs", "-o", "x.img"},
         "qvscript: nowhere.qvs: cannot open: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        Write(dir_ / c.file, c.content);
        const Result r = Exec(c.args, dir_);
        EXPECT_EQ(r.code, 1) << c.file;
        // Only the start is compared, since the rest of some messages varies.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.file;
        EXPECT_FALSE(fs::exists(dir_ / "x.img") || fs::exists(dir_ / "x.dfm")) << c.file;
    }
}

// A source with a byte order mark must build without messages into the same image as good.img,
// except for the source name.
TEST_F(ToolsCli, AByteOrderMarkIsAccepted) {
    Write(dir_ / "bom.qvs", "\xEF\xBB\xBF" + kSource);
    EXPECT_EQ(Exec({kQvscript, "bom.qvs", "-o", "bom.img"}, dir_).err, "");
    // The same image but for the source name in the source references.
    std::string expected = image_;
    // Each pass replaces the first occurrence found. "bom.qvs" no longer contains "good.qvs", so
    // the loop ends.
    for (size_t at; (at = expected.find("good.qvs")) != std::string::npos;)
        expected.replace(at, 8, "bom.qvs");
    EXPECT_EQ(Read(dir_ / "bom.img"), expected);

    Write(dir_ / "plain.txt", kForm);
    Write(dir_ / "bom.txt", "\xEF\xBB\xBF" + kForm);
    EXPECT_EQ(Exec({kQvform, "compile", "plain.txt", "-o", "plain.dfm"}, dir_).code, 0);
    const Result r = Exec({kQvform, "compile", "bom.txt", "-o", "bom.dfm"}, dir_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Read(dir_ / "bom.dfm"), Read(dir_ / "plain.dfm"));
}

// The 100000-letter name must be cut to a short "nnn..." so the whole message stays under 600
// bytes.
TEST_F(ToolsCli, LongInputsAreCutInMessages) {
    const std::string longName(100000, 'n');
    const struct {
        const char* file;
        std::string content;
        std::vector<std::string> args;
    } cases[] = {
        {"command.qvs", kSource + longName + ": x\n", {kQvscript, "command.qvs", "-o", "x.img"}},
        {"section.qvs", "[" + longName + "]\n", {kQvscript, "section.qvs", "-o", "x.img"}},
        {"undefined.qvs",
         kSource + "Convert Case: " + longName + " | TRUE\n",
         {kQvscript, "undefined.qvs", "-o", "x.img"}},
        {"class.txt",
         "object Page: TPoolTemplate\n  object X: T" + longName.substr(0, 250) + "\n  end\nend\n",
         {kQvform, "compile", "class.txt", "-o", "x.dfm"}},
        {"number.img",
         std::string(image_).replace(image_.find("\r\n1\r\n$"), 3, "\r\n" + longName),
         {kQvdump, "number.img"}},
    };
    for (const auto& c : cases) {
        Write(dir_ / c.file, c.content);
        const Result r = Exec(c.args, dir_);
        EXPECT_EQ(r.code, 1) << c.file;
        EXPECT_LT(r.err.size(), 600u) << c.file;
        EXPECT_NE(r.err.find("nnn..."), std::string::npos)
            << c.file << ": " << r.err.substr(0, 200);
    }
}

// Folder names that would act as options or shell code must reach 7zz as plain arguments. HOME
// points at a folder with private.txt, so archiving the wrong folder would show up as extra
// entries.
TEST_F(ToolsCli, PackRunsSevenZipWithoutAShell) {
    // A shell command would read these as options or commands: "cd -P" goes to
    // HOME and archived the user's home folder.
    Write(dir_ / "home/private.txt", "not for the archive");
    const std::map<std::string, std::string> env = {{"HOME", (dir_ / "home").string()}};
    for (const std::string folder : {"-P", "--", "-r", "a'b; touch pwned", "$(touch pwned)"}) {
        fs::remove_all(dir_ / folder);
        Write(dir_ / folder / "in.txt", "resource");
        Write(dir_ / folder / "sub/deep.txt", "resource");
        const Result r =
            Pack({"--image", "good.img", "--resources", folder, "-o", "out/setup.exe"}, env);
        ASSERT_EQ(r.code, 0) << folder << ": " << r.err;
        // Exactly the folder's contents must be listed, with its own name not among the entries.
        EXPECT_EQ(Entries(dir_ / "out/setup.res"),
                  (std::set<std::string>{"in.txt", "sub", "sub/deep.txt"}))
            << folder;
        // A shell running the folder name would have created "pwned".
        EXPECT_FALSE(fs::exists(dir_ / "pwned")) << folder;
    }
}

// The setup is the stub followed by the image, wherever -o points. vro.lib is copied beside it,
// and setup.res is an empty archive when no resources are given.
TEST_F(ToolsCli, PackWritesTheSetupFolderWhereverItIsAsked) {
    for (const std::string output : {"engine/setup.exe", "new/deeper/setup.exe", "setup.exe"}) {
        const Result r = Pack({"--image", "good.img", "-o", output});
        ASSERT_EQ(r.code, 0) << output << ": " << r.err;
        const fs::path folder = (dir_ / output).parent_path();
        EXPECT_EQ(Read(dir_ / output), stub_ + image_) << output;
        EXPECT_EQ(Read(folder / "vro.lib"), "the archive library") << output;
        EXPECT_TRUE(Entries(folder / "setup.res").empty()) << output;
    }
    // Packing again into the engine's folder keeps the engine as it was.
    ASSERT_EQ(Pack({"--image", "good.img", "-o", "engine/quorvane.exe"}).code, 0);
    EXPECT_EQ(Read(dir_ / "engine/quorvane.exe"), stub_ + image_);
}

// "qvscript new" makes a project that builds as it is, with a product code of
// its own, and never writes into a folder that holds files.
TEST_F(ToolsCli, NewProjectBuildsAsItIsAndKeepsExistingFiles) {
    ASSERT_EQ(Exec({kQvscript, "new", "first"}, dir_).code, 0);
    ASSERT_EQ(Exec({kQvscript, "new", "second"}, dir_).code, 0);
    for (const char* file : {"setup.qvs", "pages/license.txt", "pages/maintenance.txt",
                             "res/license.txt", "res/maintenance.dfm", "res/license.dfm.vrof",
                             "res/welcome.dfm.vrof", "product/program/readme.txt"})
        EXPECT_TRUE(fs::is_regular_file(dir_ / "first" / file)) << file;
    // 14 is the length of "ProductCode = " and 38 that of a braced GUID.
    const auto productCode = [&](const char* project) {
        const std::string script = Read(dir_ / project / "setup.qvs");
        const size_t at = script.find("ProductCode = ");
        return at == std::string::npos ? "" : script.substr(at + 14, 38);
    };
    EXPECT_EQ(productCode("first").size(), 38u);
    EXPECT_NE(productCode("first"), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_NE(productCode("first"), productCode("second"));
    // The build runs inside the project folder, as an author would run it.
    const Result built = Exec({kQvscript, "setup.qvs", "-o", "out/setup.img"}, dir_ / "first");
    EXPECT_EQ(built.code, 0) << built.err;
    EXPECT_EQ(built.err, "");  // no warnings either
    EXPECT_NE(Read(dir_ / "first" / "out" / "setup.img.files").find("readme.txt"), std::string::npos);
    // The stub is given relative to the project folder, one level up in the test's folder.
    const Result packed = Exec({kQvpack, "--stub", "../engine/quorvane.exe", "--image",
                                "out/setup.img", "--resources", "res", "--files",
                                "out/setup.img.files", "-o", "dist/setup.exe"},
                               dir_ / "first");
    EXPECT_EQ(packed.code, 0) << packed.err;
    EXPECT_TRUE(Entries(dir_ / "first" / "dist" / "setup.res").count("maintenance.dfm"));

    // A folder that already holds a file is refused with exit 1, and no setup.qvs is added to it;
    // a missing project name is misuse, exit 2.
    Write(dir_ / "third" / "mine.txt", "the author's own");
    const Result refused = Exec({kQvscript, "new", "third"}, dir_);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("third: the folder exists and is not empty"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir_ / "third" / "setup.qvs"));
    EXPECT_EQ(Exec({kQvscript, "new"}, dir_).code, 2);
}

TEST_F(ToolsCli, PackRefusesAWrongInputAndNamesIt) {
    Write(dir_ / "empty.img", "");
    Write(dir_ / "notes.txt", "just text");
    // This makes setup-of/setup.exe, an executable used in the third case below; its result is not
    // checked here.
    Pack({"--image", "good.img", "-o", "setup-of/setup.exe"});
    const struct {
        std::vector<std::string> args;
        std::string err;  // the start of the message
    } cases[] = {
        {{"--image", "good.qvs", "-o", "o/setup.exe"},
         "qvpack: good.qvs: --image is not a script image (qvscript SOURCE -o IMAGE makes one): "
         "Damaged script image"},
        {{"--image", "empty.img", "-o", "o/setup.exe"},
         "qvpack: empty.img: --image is empty, not a script image\n"},
        {{"--image", "setup-of/setup.exe", "-o", "o/setup.exe"},
         "qvpack: setup-of/setup.exe: --image is an executable, not a script image"},
        {{"--image", "nowhere.img", "-o", "o/setup.exe"}, "qvpack: nowhere.img: cannot open"},
        {{"--image", "good.img", "--vrolib", "nowhere.lib", "-o", "o/setup.exe"},
         "qvpack: nowhere.lib: no archive library here (give one with --vrolib)\n"},
        {{"--image", "good.img", "--resources", "notes.txt", "-o", "o/setup.exe"},
         "qvpack: notes.txt: --resources is not a folder\n"},
    };
    for (const auto& c : cases) {
        const Result r = Pack(c.args);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    }
    // A stub that is not a PE file is refused with this whole message.
    const Result stub =
        Exec({kQvpack, "--stub", "good.qvs", "--image", "good.img", "-o", "o/s.exe"}, dir_);
    EXPECT_EQ(stub.code, 1);
    EXPECT_EQ(stub.err,
              "qvpack: good.qvs: --stub is not a PE executable (give the engine, quorvane.exe)\n");
    EXPECT_FALSE(fs::exists(dir_ / "o")) << "a setup was written for a wrong input";
}

TEST_F(ToolsCli, DumpPrintsEveryByteAndFailsLoudly) {
    // "Tools Test" (10 bytes) becomes 10 bytes with a NUL in the middle; the dump must print that
    // NUL as it is.
    Write(dir_ / "nul.qvs", std::string(kSource).replace(kSource.find("Tools Test"), 10,
                                                         std::string("Tools\0Test", 10)));
    ASSERT_EQ(Exec({kQvscript, "nul.qvs", "-o", "nul.img"}, dir_).code, 0);
    ASSERT_EQ(Pack({"--image", "good.img", "-o", "out/setup.exe"}).code, 0);
    Write(dir_ / "empty.bin", "");
    const struct {
        const char* file;
        int code;
        std::string out;  // a part of stdout
        std::string err;
    } cases[] = {
        {"nul.img", 0, std::string("[6 product title] Tools") + '\0' + "Test\n[7 ", ""},
        {"out/setup.exe", 0, "  1   Terminate with Exit Code  ", ""},
        {"good.img", 0, "@ good.qvs:6\n", ""},
        {"engine/quorvane.exe", 1, "", "qvdump: engine/quorvane.exe: no script image\n"},
        {"empty.bin", 1, "", "qvdump: empty.bin: no script image\n"},
    };
    for (const auto& c : cases) {
        const Result r = Exec({kQvdump, c.file}, dir_);
        EXPECT_EQ(r.code, c.code) << c.file;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.file << ":\n" << r.out;
        EXPECT_EQ(r.err, c.err) << c.file;
    }
    // Writing to /dev/full fails, so the dump must notice the failed write and exit 1 with this
    // message.
    const Result full = Exec({kQvdump, "good.img"}, dir_, {}, "/dev/full");
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err, "qvdump: cannot write to standard output\n");
}

// Warnings are printed with their lines, but the exit code stays 0 and the image is written.
TEST_F(ToolsCli, WarningsLeaveTheImageWritten) {
    Write(dir_ / "warn.qvs", kSource + "Else\nMathematics: 1 | 2 | 99 | R\n");
    const Result r = Exec({kQvscript, "warn.qvs", "-o", "warn.img"}, dir_);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err,
              "qvscript: warn.qvs:7: warning: \"Else\" outside any \"If\"\n"
              "qvscript: warn.qvs:8: warning: Mathematics operation \"99\" is not one the engine "
              "defines (0 to 15): the result is left unchanged\n");
    EXPECT_TRUE(fs::exists(dir_ / "warn.img"));
}

// The image may go into a folder that is not there yet; it is made.
TEST_F(ToolsCli, ScriptMakesTheFolderOfItsImage) {
    Write(dir_ / "extras" / "readme.txt", "read me");
    // The @files path is resolved from the source's own folder src, so "..\\extras" reaches
    // dir_/extras.
    Write(dir_ / "src" / "files.qvs",
          kSource + "@files ..\\extras\\readme.txt => doc\nInstall Files: | | C:\\App\n");
    const Result r = Exec({kQvscript, "src/files.qvs", "-o", "out/deep/files.img"}, dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "deep" / "files.img"));
    EXPECT_NE(Read(dir_ / "out" / "deep" / "files.img.files").find("\\readme.txt\t"),
              std::string::npos);
    // A file that is where the folder should be: the error names it.
    Write(dir_ / "blocked", "a file");
    const Result blocked = Exec({kQvscript, "src/files.qvs", "-o", "blocked/files.img"}, dir_);
    EXPECT_EQ(blocked.code, 1);
    EXPECT_EQ(blocked.err.rfind("qvscript: blocked: cannot create the folder", 0), 0u)
        << blocked.err;
}

// Product files whose names Windows cannot take as they are: qvscript names
// the file and writes no image.
TEST_F(ToolsCli, ScriptRefusesProductFileNamesTheEngineCannotInstall) {
    const struct {
        const char* name;    // the file on the build machine, below product/
        std::string error;   // the end of the message
    } cases[] = {
        {"..\\..\\x", "\" has a \"..\" part, which leaves its folder\n"},
        {"trailing.", "trailing.\" has a name ending in a dot or blank, which Windows drops\n"},
        {"blank ", "blank \" has a name ending in a dot or blank, which Windows drops\n"},
        {"a:b", "a:b\" has a drive or stream colon\n"},
        {"日本.txt", "日本.txt\" has a character outside code page 1252 (the image's CodePage)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a clean product folder and no image, so a file from an earlier
        // case cannot cause or hide the error.
        fs::remove_all(dir_ / "product");
        fs::remove(dir_ / "files.img");
        Write(dir_ / "product" / "good.txt", "good");
        Write(dir_ / "product" / c.name, "bad");
        Write(dir_ / "files.qvs", kSource + "@files product\nInstall Files: | | C:\\App\n");
        const Result r = Exec({kQvscript, "files.qvs", "-o", "files.img"}, dir_);
        EXPECT_EQ(r.code, 1);
        // The message begins with the @files line, 7, and the bad file's full path, and ends with
        // the reason.
        const std::string start =
            "qvscript: files.qvs:7: @files: " + (dir_ / "product" / c.name).string();
        EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
        ASSERT_GE(r.err.size(), c.error.size());
        EXPECT_EQ(r.err.substr(r.err.size() - c.error.size()), c.error) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "files.img"));
    }
    // In a code page that has it, the name is stored in that code page.
    fs::remove_all(dir_ / "product");
    Write(dir_ / "product" / "日本.txt", "fits");
    // kSource.substr(8) drops the leading "[Setup]\n" line, so CodePage joins the same section as
    // the rest of the setup keys.
    Write(dir_ / "files.qvs", "[Setup]\nCodePage = 932\n" + kSource.substr(8) +
                                  "@files product\nInstall Files: | | C:\\App\n");
    const Result r = Exec({kQvscript, "files.qvs", "-o", "files.img"}, dir_);
    ASSERT_EQ(r.code, 0) << r.err;
    // The image holds the name in code page 932 bytes, while the .files list keeps the build
    // machine's name.
    EXPECT_NE(Read(dir_ / "files.img").find("\\\x93\xfa\x96\x7b.txt"), std::string::npos);
    EXPECT_NE(Read(dir_ / "files.img.files").find("\\日本.txt\t"), std::string::npos);
}

// A data file list whose data paths leave the data folder (a hand-edited
// list): qvpack names the line and writes nothing, inside -o or outside it.
TEST_F(ToolsCli, PackRefusesDataPathsThatLeaveTheDataFolder) {
    Write(dir_ / "product.txt", "product");
    const std::string source = (dir_ / "product.txt").string();
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"..\\..\\x", "\"..\\..\\x\" has a \"..\" part, which leaves its folder"},
        {"h\\..\\..\\..\\x", "\"h\\..\\..\\..\\x\" has a \"..\" part, which leaves its folder"},
        {"\\tmp\\x", "\"\\tmp\\x\" is absolute, not inside its folder"},
        {"/tmp/x", "\"/tmp/x\" is absolute, not inside its folder"},
        {"C:\\x", "\"C:\\x\" has a drive or stream colon"},
        {"h\\../../x", "\"h\\../../x\" has a slash, which Windows reads as a folder separator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each list line is a data path, a tab, then the source file on the build machine.
        Write(dir_ / "list.files", "h\\fine.txt\t" + source + "\n" + c.path + "\t" + source + "\n");
        const Result r =
            Pack({"--image", "good.img", "--files", "list.files", "-o", "deep/out/setup.exe"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "qvpack: list.files:2: the data path " + c.error +
                             ": it must stay inside the data folder\n");
        EXPECT_FALSE(fs::exists(dir_ / "deep")) << "something was written";
        EXPECT_FALSE(fs::exists(dir_ / "x"));
    }
    Write(dir_ / "list.files", "h\\fine.txt\t" + source + "\n");
    const Result r =
        Pack({"--image", "good.img", "--files", "list.files", "-o", "deep/out/setup.exe"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The accepted path's backslash becomes a folder, so the file lands at data/h/fine.txt beside
    // the setup.
    EXPECT_EQ(Read(dir_ / "deep/out/data/h/fine.txt"), "product");
}

}  // namespace
}  // namespace qv
