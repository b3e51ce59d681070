/*
 * Builds the engine's one command dispatch table by handing the same table to each subsystem's
 * registration function in turn, then returns the filled table by value to the caller.
 */
#include "EngineDispatch.h"

#include "ComponentCommands.h"
#include "DataCommands.h"
#include "DialogCommands.h"
#include "EvalCommands.h"
#include "FileQueries.h"
#include "FileSearch.h"
#include "FolderLocation.h"
#include "ImmediateCommands.h"
#include "LightModeSetup.h"
#include "LocalizationCommands.h"
#include "MessageCommands.h"
#include "NativeCommands.h"
#include "ProgramCommands.h"
#include "RestartCommands.h"
#include "OsLevel.h"
#include "SystemDataCommands.h"
#include "SystemSettings.h"
#include "TerminationCommands.h"
#include "XmlEdit.h"

namespace qv {

TDispatchTable MakeEngineDispatch() {
    // Starts empty; each Register call below adds its own subsystem's command handlers to this
    // same table, in the order listed.
    TDispatchTable table;
    RegisterDataCommands(table);
    RegisterSystemDataCommands(table);
    RegisterComponentCommands(table);
    RegisterEvalCommands(table);
    RegisterLocalizationCommands(table);
    RegisterTerminationCommands(table);
    RegisterRestartCommands(table);
    RegisterFolderLocationCommand(table);
    RegisterDialogCommands(table);
    RegisterMessageCommands(table);
    RegisterNativeCommands(table);
    RegisterImmediateCommands(table);
    RegisterXmlEditCommand(table);
    RegisterProgramCommands(table);
    RegisterLightModeSetupCommand(table);
    RegisterFileQueryCommands(table);
    RegisterFileSearchCommands(table);
    RegisterOsLevelCommand(table);
    RegisterSystemSettingsCommand(table);
    return table;
}

}  // namespace qv
