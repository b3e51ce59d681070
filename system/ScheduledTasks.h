// "Schedule Task" and "Delete Scheduled Task" through the Task Scheduler 1.0
// interfaces (the .job files of the Tasks folder).
#pragma once

#include <string>

#include "TaskSettings.h"

namespace qv {

class TDispatchTable;

struct TTaskDefinition {
    std::string name, computer;  // computer empty: this one
    std::string program, folder, arguments;
    std::string account, password;
    TTaskPlan plan;
};

// Creates the task, or changes the one of that name; 0 or the failing step's
// HRESULT. Nothing happens when the scheduler service cannot be started.
long ScheduleTask(const TTaskDefinition& task);
// Deletes the task of that name; 0 or the HRESULT.
long DeleteScheduledTask(const std::string& name, const std::string& computer);

void RegisterScheduledTaskCommands(TDispatchTable& table);

}  // namespace qv
