// What "Schedule Task" makes of its parameters: the task's flags and its one
// trigger (kind, week days, start time). No Windows here; the values are those
// of the Task Scheduler 1.0 interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// Task flags of the scheduler.
inline constexpr uint32_t kTaskInteractive = 0x1;
inline constexpr uint32_t kTaskRunIfConnectedToInternet = 0x400;
inline constexpr uint32_t kTaskRunOnlyIfLoggedOn = 0x2000;

// Trigger kinds, numbered as the scheduler numbers them.
enum class TTriggerKind : uint8_t {
    Once = 0,
    Daily = 1,
    Weekly = 2,
    AtSystemStart = 6,
    AtLogOn = 7
};

struct TTaskPlan {
    uint32_t flags = 0;
    TTriggerKind kind = TTriggerKind::Once;
    uint16_t weekDays = 0;  // Weekly: Sunday 1, Monday 2 ... Saturday 64
    uint16_t hour = 0, minute = 0;
};

// The parameters as the command reads them (3 to 9, path-converted).
struct TTaskParameters {
    std::string_view atSystemStart, atLogOn, atTimeOfDay, day, time, whenOnline;
    std::string_view interactiveLoggedOn;  // "<interactive>|<only when logged on>"
};

TTaskPlan PlanTask(const TTaskParameters& p);

// The week-day mask of the first day word the text holds (monday first, sunday
// last, any letter case); 0 when it holds none ("every day").
uint16_t WeekDayMask(std::string_view text);

// A time of day as United States English writes it: "10:30 PM", "12:00 AM",
// "22:30", with optional seconds; nullopt when it is none. {hour, minute}.
struct TTimeOfDay {
    uint16_t hour, minute;
};
std::optional<TTimeOfDay> ParseUsTime(std::string_view text);

}  // namespace qv
