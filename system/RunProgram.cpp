/*
 * Implements "Run Program": reads the command's parameters into a TProgramStart and runs it
 * through RunProgramWorker on the kRunApp worker. The working folder is the folder of the
 * program's own path, and the exit code goes into the result variable unless the run was
 * cancelled.
 */
#include "RunProgram.h"

#include "DispatchTable.h"
#include "ImageListPool.h"
#include "ProgramWait.h"
#include "TextUtil.h"
#include "WorkerThread.h"
#include "mscriptexec.h"

namespace qv {

namespace {

const TWorkerKind kRunApp = {TImageListPool::kTraTimer, false, true, false,
                             "Cancel at Run-Program Time"};

void RunProgramCommand(TScriptRun& run) {
    // Parameters: 1 program, 2 hide, 3 arguments, 4 wait, 5 result variable.
    const std::string result = run.ResultAsWritten(5);
    win::TProgramStart start;
    start.program = run.AsPath(1);
    start.show = run.Flag(2) ? SW_HIDE : SW_SHOWNORMAL;
    start.arguments = run.AsPath(3);
    start.wait = run.Flag(4);
    start.folder = ProgramFolder(start.program);
    const std::optional<int32_t> code = RunProgramWorker(
        run, kRunApp, start.folder,
        [start](win::TGiveUp giveUp) { return win::LaunchProgram(start, giveUp); });
    // nullopt means a cancel ended the run, so no exit code is written.
    if (code && !result.empty()) run.SetResult(result, std::to_string(*code));
}

}  // namespace

std::string ProgramFolder(const std::string& program) {
    // Both slash kinds count: "D:/x/y.exe" gives "D:/x/" and "C:\Tools\setup.exe" gives
    // "C:\Tools\"; a bare "setup.exe" gives "", so the current directory stays.
    const size_t slash = program.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

void RegisterRunProgramCommand(TDispatchTable& table) {
    table.Register("Run Program", RunProgramCommand);
}

}  // namespace qv
