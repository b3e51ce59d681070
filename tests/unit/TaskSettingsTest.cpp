// The settings of a scheduled task from "Schedule Task"'s parameters, the time
// and day words it reads, and the environment block of "Run Program As".
#include <gtest/gtest.h>

#include <string>

#include "EnvironmentBlock.h"
#include "TaskSettings.h"

namespace qv {
namespace {

TEST(TaskSettings, TriggerFromTheParameters) {
    using K = TTriggerKind;
    const struct {
        TTaskParameters p;
        K kind;
        uint16_t days, hour, minute;
    } cases[] = {
        // Nothing asked: a one-time trigger with all fields zero.
        {{"", "", "", "", "", "", ""}, K::Once, 0, 0, 0},
        // At a time of day: weekly on the first day word found, or daily.
        {{"", "", "TRUE", "Every Friday", "10:30 PM", "", ""}, K::Weekly, 32, 22, 30},
        {{"", "", "TRUE", "every day", "7:05 AM", "", ""}, K::Daily, 0, 7, 5},
        {{"", "", "TRUE", "Sunday", "12:00 AM", "", ""}, K::Weekly, 1, 0, 0},
        {{"", "", "TRUE", "Sunday or Monday", "12:15 PM", "", ""}, K::Weekly, 2, 12, 15},
        // An unreadable time is midnight.
        {{"", "", "TRUE", "friday", "half past ten", "", ""}, K::Weekly, 32, 0, 0},
        // Only the exact text "TRUE" counts.
        {{"", "", "true", "friday", "10:30 PM", "", ""}, K::Once, 0, 0, 0},
        // Log-on, and system start winning over both.
        {{"", "TRUE", "", "", "", "", ""}, K::AtLogOn, 0, 0, 0},
        {{"TRUE", "TRUE", "TRUE", "friday", "10:30 PM", "", ""}, K::AtSystemStart, 32, 22, 30},
    };
    for (const auto& c : cases) {
        const TTaskPlan plan = PlanTask(c.p);
        const std::string label = std::string(c.p.atSystemStart) + "/" + std::string(c.p.atLogOn) +
                                  "/" + std::string(c.p.atTimeOfDay) + "/" + std::string(c.p.day) +
                                  "/" + std::string(c.p.time);
        EXPECT_EQ(plan.kind, c.kind) << label;
        EXPECT_EQ(plan.weekDays, c.days) << label;
        EXPECT_EQ(plan.hour, c.hour) << label;
        EXPECT_EQ(plan.minute, c.minute) << label;
    }
}

TEST(TaskSettings, Flags) {
    const struct {
        const char *interactive, *online;
        uint32_t flags;
    } cases[] = {
        {"", "", kTaskRunOnlyIfLoggedOn},  // an empty logged-on part counts as true
        {"TRUE", "", kTaskRunOnlyIfLoggedOn | kTaskInteractive},
        {"TRUE|FALSE", "", kTaskInteractive},
        {"FALSE|-1", "TRUE", kTaskRunOnlyIfLoggedOn | kTaskRunIfConnectedToInternet},
        {"True|true", "True", kTaskRunOnlyIfLoggedOn},  // interactive and online: exactly "TRUE"
        {"|FALSE", "", 0},
    };
    for (const auto& c : cases) {
        TTaskParameters p{};
        p.interactiveLoggedOn = c.interactive;
        p.whenOnline = c.online;
        EXPECT_EQ(PlanTask(p).flags, c.flags) << c.interactive << " " << c.online;
    }
}

TEST(TaskSettings, TimesOfDay) {
    const struct {
        const char* text;
        int hour, minute;  // -1: not a time
    } cases[] = {
        {"10:30 PM", 22, 30}, {"10:30 pm", 22, 30}, {"12:00 AM", 0, 0},   {"12:59 PM", 12, 59},
        {"1:05AM", 1, 5},     {" 22:30 ", 22, 30},  {"23:59:59", 23, 59}, {"0:00", 0, 0},
        {"13:00 PM", -1, 0},  {"0:30 AM", -1, 0},   {"24:00", -1, 0},     {"10:60", -1, 0},
        {"10", -1, 0},        {"", -1, 0},          {"10:30 XM", -1, 0},  {"100:30", -1, 0},
        {"10:3a", -1, 0},     {":30", -1, 0},
    };
    for (const auto& c : cases) {
        const auto t = ParseUsTime(c.text);
        if (c.hour < 0) {
            EXPECT_FALSE(t) << c.text;
            continue;
        }
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(t->hour, c.hour) << c.text;
        EXPECT_EQ(t->minute, c.minute) << c.text;
    }
}

TEST(TaskSettings, DayWordsInTheirSearchOrder) {
    EXPECT_EQ(WeekDayMask("MONDAY"), 2);
    EXPECT_EQ(WeekDayMask("on Tuesdays"), 4);
    EXPECT_EQ(WeekDayMask("wednesday"), 8);
    EXPECT_EQ(WeekDayMask("Thursday"), 16);
    EXPECT_EQ(WeekDayMask("Saturday"), 64);
    EXPECT_EQ(WeekDayMask("saturday and monday"), 2);  // monday is looked for first
    EXPECT_EQ(WeekDayMask("every day"), 0);
    EXPECT_EQ(WeekDayMask("mon"), 0);
}

TEST(EnvironmentBlock, LinesJoinedWithNuls) {
    using namespace std::string_literals;
    EXPECT_EQ(EnvironmentBlock("A=1\r\nPATH=C:\\x y"), "A=1\0PATH=C:\\x y\0\0"s);
    EXPECT_EQ(EnvironmentBlock("A=1\r\n\r\nB=2\r\n"), "A=1\0B=2\0\0"s);  // no early end
    EXPECT_EQ(EnvironmentBlock(""), "");
    EXPECT_EQ(EnvironmentBlock("\r\n"), "");
    EXPECT_EQ(EnvironmentBlock("A=1\r\nB=\0x\r\nC=3"s), "A=1\0C=3\0\0"s);
}

}  // namespace
}  // namespace qv
