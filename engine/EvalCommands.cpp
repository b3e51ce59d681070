/*
 * Binds the two evaluation commands to the dispatch table. Each reads its parameters from the
 * running script and stores its outcome in a named result variable.
 */
#include "EvalCommands.h"

#include <optional>
#include <string>

#include "DispatchTable.h"
#include "mEval.h"
#include "mscriptexec.h"

namespace qv {

namespace {

void EvaluateExpressionCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(2);
    // The result is stored even when it is "ERROR".
    run.SetResult(result, RunEvaluateExpression(run.Vars(), run.Param(1)));
}

void MathematicsCommand(TScriptRun& run) {
    const std::string result = run.ResultAsWritten(4);
    auto value =
        RunMathematics(run.Vars(), run.Generator(), run.Param(1), run.Param(2), run.Param(3));
    // Nothing is written when no value comes back or no result name was given, so the variable
    // keeps its old value.
    if (value && !result.empty()) run.SetResult(result, *value);
}

}  // namespace

void RegisterEvalCommands(TDispatchTable& table) {
    table.Register("Evaluate Expression", EvaluateExpressionCommand);
    table.Register("Mathematics", MathematicsCommand);
}

}  // namespace qv
