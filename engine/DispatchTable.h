// The interpreter's dispatch table: every command name the engine knows, and the
// handler that each subsystem registers for its commands.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

class TScriptRun;
using TCommandHandler = void (*)(TScriptRun& run);

class TDispatchTable {
  public:
    // A table that knows every command name, with only the interpreter's own
    // control-flow commands and no-ops handled.
    TDispatchTable();

    void Register(std::string_view name, TCommandHandler handler);
    // True when the name is in the table (handled or not).
    bool Knows(std::string_view name) const;
    // The handler; nullptr when the name is unknown (a no-op) or not handled.
    TCommandHandler Find(std::string_view name) const;

  private:
    std::unordered_map<std::string, TCommandHandler> handlers_;
};

// Every command name of the table, for checks and tools.
const char* const* KnownCommandNames(size_t& count);

}  // namespace qv
