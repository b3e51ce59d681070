#include "DispatchTable.h"

#include "mscriptexec.h"

namespace qv {

namespace {

const char* const kKnownCommands[] = {
    // Conditions and expressions
    "Evaluate Expression",
    "Mathematics",
    // Control flow and no-ops
    "If",
    "Else If",
    "Else",
    "End",
    "While",
    "Wend",
    "Repeat",
    "Until",
    "Break",
    "Continue",
    "Wizard Loop",
    "GoTo Label",
    "Label",
    "Comment",
    "Ignore",
    // Data and strings
    "Set Variable",
    "Parse String",
    "Replace String",
    "Convert Case",
    "Convert Path",
    "Extract Path",
    "Get Environment",
    "Read from Text File",
    "Write to Text File",
    "Get INI File Settings",
    "Get XML File Settings",
    "Read Registry",
    "Check Registry",
    // File and system queries
    "Get Temporary File",
    "Does File/Folder Exist",
    "Check Disk Space",
    "Get File Version",
    "Check File Version",
    "Find All Files",
    "Delete Files Recursive",
    "Get OS or SP Level",
    "Get System Settings",
    "Edit XML File",
    "Get Folder Location",
    // Termination
    "Terminate Install",
    "Terminate with Exit Code",
    "Reboot Computer",
    "Reboot and Resume",
    "Reboot and Login",
    "Localization Variable",
    "Run Light Mode Setup",
    // Wizard
    "Display Dialog",
    "Hide Dialog",
    "MessageBox",
    "MessageBalloon",
    "System Tray",
    // Components
    "Define Component",
    "Delete Component",
    "Set Component State",
    "Set Component Space",
    "Set Component Choice",
    "Set Component Visibility",
    "Get Component State",
    "Get Component Space",
    "Save Feature Selections",
    "Load Feature Selections",
    // Change commands
    "Write Registry",
    "Delete Registry",
    "Create Folder",
    "Create Shortcut",
    "Advertised Shortcut",
    "Copy/Move Local Files",
    "Delete Files",
    "Edit INI File",
    "Set Environment",
    "Install Files",
    "Install Assembly",
    "Install Service",
    "Control Service",
    "Install ODBC Driver",
    "Create ODBC DSN",
    "Create File Type",
    "Advertised File Type",
    "Register Library",
    "Set 64 Bit Mode",
    "Apply Changes",
    "Apply Patch",
    "Transform Instance",
    "Is MSI Setup Installed",
    // Media
    "Extract 7Zip Archive",
    "Web Media Block",
    // System commands
    "Create User",
    "Delete User",
    "Create Group",
    "Delete Group",
    "Create Share",
    "Delete Share",
    "Set Access Control",
    "Run Program",
    "Run Program As",
    "Terminate Program",
    "Check Process",
    "Terminate Process",
    "Check Service",
    "Schedule Task",
    "Delete Scheduled Task",
    "Create IIS Site",
    "Delete IIS Site",
    "Control IIS Site",
    "Create Virtual Folder",
    "Delete Virtual Folder",
    "Get IIS Property",
    "Set IIS Property",
    "Get IIS Site List",
    "Get IIS Site Index",
    "IIS Anonymous User",
    "Generate Native Images",
    "Run .NET Installer Class",
    "Register Assembly",
    "Remove Assemblies",
    "Create Media Center",
    "Delete Media Center",
    "Create Games Explorer",
    "Delete Games Explorer",
    "System Restore",
};

void NoOp(TScriptRun&) {}

}  // namespace

const char* const* KnownCommandNames(size_t& count) {
    count = sizeof kKnownCommands / sizeof kKnownCommands[0];
    return kKnownCommands;
}

TDispatchTable::TDispatchTable() {
    for (const char* name : kKnownCommands) handlers_.emplace(name, nullptr);
    Register("If", [](TScriptRun& r) { r.DoIf(false); });
    Register("Else If", [](TScriptRun& r) { r.DoIf(true); });
    Register("Else", [](TScriptRun& r) { r.DoElse(); });
    Register("End", NoOp);
    Register("While", [](TScriptRun& r) { r.DoWhile(); });
    Register("Wend", [](TScriptRun& r) { r.DoWend(); });
    Register("Repeat", [](TScriptRun& r) { r.DoRepeat(); });
    Register("Until", [](TScriptRun& r) { r.DoUntil(); });
    Register("Break", [](TScriptRun& r) { r.DoBreak(); });
    Register("Continue", [](TScriptRun& r) { r.DoContinue(); });
    Register("Wizard Loop", [](TScriptRun& r) { r.DoWizardLoop(); });
    Register("GoTo Label", [](TScriptRun& r) { r.DoGoToLabel(); });
    Register("Label", NoOp);
    Register("Comment", NoOp);
    Register("Ignore", NoOp);
}

void TDispatchTable::Register(std::string_view name, TCommandHandler handler) {
    handlers_[std::string(name)] = handler;
}

bool TDispatchTable::Knows(std::string_view name) const {
    return handlers_.count(std::string(name)) != 0;
}

TCommandHandler TDispatchTable::Find(std::string_view name) const {
    auto it = handlers_.find(std::string(name));
    return it == handlers_.end() ? nullptr : it->second;
}

}  // namespace qv
