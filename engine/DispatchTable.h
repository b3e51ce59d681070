// The interpreter's dispatch table: the handler that each subsystem registers for
// the commands of the command table that it runs.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

class TScriptRun;
using TCommandHandler = void (*)(TScriptRun& run);

class TDispatchTable {
  public:
    // Every interpreted command of the command table, with only the interpreter's
    // own control-flow commands and no-ops handled.
    TDispatchTable();

    // Registers the handler of an interpreted command; a name that the command
    // table does not interpret is a programming error (std::logic_error).
    void Register(std::string_view name, TCommandHandler handler);
    // True when the interpreter dispatches the name (handled or not).
    bool Knows(std::string_view name) const;
    // The handler; nullptr when the name is unknown (a no-op) or not handled.
    TCommandHandler Find(std::string_view name) const;

  private:
    std::unordered_map<std::string_view, TCommandHandler> handlers_;
};

}  // namespace qv
