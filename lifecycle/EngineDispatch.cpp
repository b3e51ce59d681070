#include "EngineDispatch.h"

#include "ComponentCommands.h"
#include "DataCommands.h"
#include "DialogCommands.h"
#include "EvalCommands.h"
#include "FolderLocation.h"
#include "SystemDataCommands.h"
#include "TerminationCommands.h"

namespace qv {

TDispatchTable MakeEngineDispatch() {
    TDispatchTable table;
    RegisterDataCommands(table);
    RegisterSystemDataCommands(table);
    RegisterComponentCommands(table);
    RegisterEvalCommands(table);
    RegisterTerminationCommands(table);
    RegisterFolderLocationCommand(table);
    RegisterDialogCommands(table);
    return table;
}

}  // namespace qv
