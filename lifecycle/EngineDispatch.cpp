#include "EngineDispatch.h"

#include "DataCommands.h"
#include "EvalCommands.h"
#include "FolderLocation.h"
#include "TerminationCommands.h"

namespace qv {

TDispatchTable MakeEngineDispatch() {
    TDispatchTable table;
    RegisterDataCommands(table);
    RegisterEvalCommands(table);
    RegisterTerminationCommands(table);
    RegisterFolderLocationCommand(table);
    return table;
}

}  // namespace qv
