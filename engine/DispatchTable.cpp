/*
 * Maps each interpreted command name of the command table to the function that runs it. The
 * constructor fills in the interpreter's control-flow commands, and other subsystems add theirs
 * later through Register.
 */
#include "DispatchTable.h"

#include <stdexcept>

#include "CommandTable.h"
#include "mscriptexec.h"

namespace qv {

namespace {

void NoOp(TScriptRun&) {}

}  // namespace

TDispatchTable::TDispatchTable() {
    // Every interpreted name starts with a nullptr entry, so Register can only fill names that
    // already exist, and Knows reports a name before any handler is set.
    for (const auto& row : Commands())
        if (row.Has(kInterpreted)) handlers_.emplace(row.name, nullptr);
    Register("If", [](TScriptRun& r) { r.DoIf(false); });
    Register("Else If", [](TScriptRun& r) { r.DoIf(true); });
    Register("Else", [](TScriptRun& r) { r.DoElse(); });
    // NoOp rather than nullptr keeps these names apart from commands that no subsystem has
    // handled.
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
    auto it = handlers_.find(name);
    if (it == handlers_.end())
        throw std::logic_error("Register: \"" + std::string(name) +
                               "\" is not an interpreted command of the command table");
    // A second Register for the same name silently replaces the earlier handler.
    it->second = handler;
}

bool TDispatchTable::Knows(std::string_view name) const {
    return handlers_.count(name) != 0;
}

TCommandHandler TDispatchTable::Find(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : it->second;
}

}  // namespace qv
