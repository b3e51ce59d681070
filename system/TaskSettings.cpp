/*
 * Turns the text parameters of a scheduled task into a TTaskPlan. PlanTask sets the flags and
 * picks one trigger; a flag or trigger counts only when its text is exactly "TRUE". For a
 * time-of-day trigger it calls WeekDayMask for the days and ParseUsTime for the start. ParseUsTime
 * uses Trimmed and TakeNumber to take hours, minutes and optional seconds off the front of a view.
 */
#include "TaskSettings.h"

#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

namespace {

// Letter case matters: "true" or "True" sets nothing.
bool Exactly(std::string_view text) {
    return text == "TRUE";
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// One or two decimal digits at the front of s, taken off it.
std::optional<unsigned> TakeNumber(std::string_view& s) {
    // Counting stops at three digits, so a third digit is seen and the number refused: "123:"
    // gives nullopt, while "12:" gives 12 and leaves ":".
    size_t n = 0;
    while (n < s.size() && n < 3 && s[n] >= '0' && s[n] <= '9') ++n;
    if (n == 0 || n > 2) return std::nullopt;
    unsigned value = 0;
    for (size_t i = 0; i < n; ++i) value = value * 10 + static_cast<unsigned>(s[i] - '0');
    s.remove_prefix(n);
    return value;
}

}  // namespace

uint16_t WeekDayMask(std::string_view text) {
    static constexpr struct {
        std::string_view word;
        uint16_t mask;
    } kDays[] = {{"MONDAY", 2},  {"TUESDAY", 4},   {"WEDNESDAY", 8}, {"THURSDAY", 16},
                 {"FRIDAY", 32}, {"SATURDAY", 64}, {"SUNDAY", 1}};
    // Days are tried in table order, not in the order of the text: "SUNDAY MONDAY" gives Monday's
    // 2.
    for (const auto& d : kDays)
        if (FindTextAscii(text, d.word) != std::string_view::npos) return d.mask;
    return 0;
}

std::optional<TTimeOfDay> ParseUsTime(std::string_view text) {
    std::string_view s = Trimmed(text);
    const auto hour = TakeNumber(s);
    if (!hour || s.empty() || s.front() != ':') return std::nullopt;
    s.remove_prefix(1);
    const auto minute = TakeNumber(s);
    if (!minute || *minute > 59) return std::nullopt;
    if (!s.empty() && s.front() == ':') {
        s.remove_prefix(1);
        const auto second = TakeNumber(s);
        if (!second || *second > 59) return std::nullopt;
    }
    s = Trimmed(s);
    if (s.empty()) {
        // Without AM or PM the hour is on the 24-hour clock, 0 to 23; seconds are checked but not
        // kept.
        if (*hour > 23) return std::nullopt;
        return TTimeOfDay{static_cast<uint16_t>(*hour), static_cast<uint16_t>(*minute)};
    }
    const bool am = SameTextAscii(s, "AM"), pm = SameTextAscii(s, "PM");
    if ((!am && !pm) || *hour < 1 || *hour > 12) return std::nullopt;
    // 12 AM becomes hour 0, 12 PM stays 12, and 10 PM becomes 22.
    const unsigned h = *hour % 12 + (pm ? 12 : 0);
    return TTimeOfDay{static_cast<uint16_t>(h), static_cast<uint16_t>(*minute)};
}

TTaskPlan PlanTask(const TTaskParameters& p) {
    TTaskPlan plan;
    const size_t bar = p.interactiveLoggedOn.find('|');
    const std::string_view interactive = p.interactiveLoggedOn.substr(0, bar);
    const std::string_view loggedOn =
        bar == std::string_view::npos ? std::string_view() : p.interactiveLoggedOn.substr(bar + 1);
    // With no '|' or nothing after it, the second part is empty and the task runs only while
    // logged on. This assignment must come before the |= lines below, or it would wipe them.
    if (loggedOn.empty() || TextToBool(loggedOn)) plan.flags = kTaskRunOnlyIfLoggedOn;
    if (Exactly(interactive)) plan.flags |= kTaskInteractive;
    if (Exactly(p.whenOnline)) plan.flags |= kTaskRunIfConnectedToInternet;
    if (Exactly(p.atTimeOfDay)) {
        plan.kind = TTriggerKind::Weekly;
        // A time that does not parse leaves the start at 00:00.
        if (const auto t = ParseUsTime(p.time)) {
            plan.hour = t->hour;
            plan.minute = t->minute;
        }
        plan.weekDays = WeekDayMask(p.day);
        // No day word means every day, so the trigger becomes daily.
        if (plan.weekDays == 0) plan.kind = TTriggerKind::Daily;
    }
    // Later checks override earlier ones: system start wins over log on, which wins over a time of
    // day.
    if (Exactly(p.atLogOn)) plan.kind = TTriggerKind::AtLogOn;
    if (Exactly(p.atSystemStart)) plan.kind = TTriggerKind::AtSystemStart;
    return plan;
}

}  // namespace qv
