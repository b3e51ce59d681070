// Fuzzes what "Schedule Task" makes of its texts (the time of day, the day
// words, the flags) and the environment block of "Run Program As": any bytes
// give a plan within the scheduler's ranges and a well-formed block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "EnvironmentBlock.h"
#include "TaskSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto t = qv::ParseUsTime(text); t && (t->hour > 23 || t->minute > 59)) std::abort();
    const qv::TTaskPlan plan = qv::PlanTask({"", "", "TRUE", text, text, text, text});
    if (plan.hour > 23 || plan.minute > 59 || plan.weekDays > 64) std::abort();
    const std::string block = qv::EnvironmentBlock(text);
    if (!block.empty() &&
        (block.size() < 2 || block.back() != '\0' || block[block.size() - 2] != '\0'))
        std::abort();
    if (block.find(std::string_view("\0\0", 2)) != block.size() - 2 && !block.empty()) std::abort();
    return 0;
}
