#include "EngineDispatch.h"

#include "DataCommands.h"
#include "EvalCommands.h"
#include "LocalizationCommands.h"
#include "TerminationCommands.h"

namespace qv {

TDispatchTable MakeEngineDispatch() {
    TDispatchTable table;
    RegisterDataCommands(table);
    RegisterEvalCommands(table);
    RegisterLocalizationCommands(table);
    RegisterTerminationCommands(table);
    return table;
}

}  // namespace qv
