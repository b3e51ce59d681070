/*
 * Checks the command-line helpers. CommandLineTail returns what follows the program path of a raw
 * command line, whether the path is quoted or bare. ParseCommandLine turns an argument list into
 * switches, lower-cased paths and variable overrides. Switches start with / or -, match without
 * regard to case and only as whole words, and the log path comes from the first matching option.
 */
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace qv {
namespace {

TEST(CommandLine, Tail) {
    const struct { const char* raw; const char* tail; } cases[] = {
        {"\"C:\\Program Files\\setup.exe\" /s", "/s"},
        {"\"C:\\setup.exe\"", ""},
        {"setup.exe", ""},
        {"setup.exe /s A=1", "/s A=1"},
        {"\"unclosed /s", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineTail(c.raw), c.tail) << c.raw;
}

TEST(CommandLine, SwitchesAndOverrides) {
    const TCommandLine c = ParseCommandLine(
        {"", "/S", "-update", "/L=C:\\Temp\\Log.txt", "-l=D:\\second.txt", "/g=\\\\Server\\Policy", "-p=E:\\Copy",
         "/M=F:\\Pkg.EXE", "TARGETDIR=D:\\App", "Name=Mixed=Case", "-x=1", "/x=1", "plain"},
        "setup.exe /S");
    EXPECT_TRUE(c.silent);
    EXPECT_TRUE(c.update);
    EXPECT_EQ(c.logPath, "c:\\temp\\log.txt");  // the first match, lower-cased, three characters cut
    EXPECT_EQ(c.policyPath, "\\\\server\\policy");
    EXPECT_EQ(c.installedCopy, "e:\\copy");
    EXPECT_EQ(c.packagePath, "f:\\pkg.exe");
    // Only the first = splits a pair, so Name=Mixed=Case gives NAME and Mixed=Case; -x=1, /x=1 and
    // plain yield no override.
    EXPECT_EQ(c.overrides, (std::vector<std::string>{"TARGETDIR", "D:\\App", "NAME", "Mixed=Case"}));
    EXPECT_EQ(c.tail, "/S");
}

TEST(CommandLine, OnlyWholeSwitchesCount) {
    const struct { std::vector<std::string> args; bool silent; bool update; } cases[] = {
        {{"-qn"}, true, false},          {{"/QN"}, true, false},     {{"/silent"}, false, false},
        {{"s"}, false, false},           {{"//s"}, false, false},    {{"/updatesetup"}, false, true},
        {{"-UPDATE"}, false, true},      {{"/updates"}, false, false},
    };
    for (const auto& c : cases) {
        const TCommandLine parsed = ParseCommandLine(c.args, "");
        EXPECT_EQ(parsed.silent, c.silent) << c.args[0];
        EXPECT_EQ(parsed.update, c.update) << c.args[0];
    }
    EXPECT_EQ(ParseCommandLine({}, "").logPath, "");
}

}  // namespace
}  // namespace qv
