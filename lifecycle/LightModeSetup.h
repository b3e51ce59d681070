// "Run Light Mode Setup": a bare script image file made runnable with the running
// engine's stub, started with the archive library beside it on the program
// worker, and turned back into the bare image once the child setup has ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

class TDispatchTable;

// The engine whose stub goes in front of the image.
struct TLightModeEngine {
    std::wstring path;  // its archive library is vro.lib in the same folder
    uint64_t stubSize = 0;
};

// The running engine unless a test sets another (nullopt: the running one again).
void SetLightModeEngine(std::optional<TLightModeEngine> engine);

void RegisterLightModeSetupCommand(TDispatchTable& table);

}  // namespace qv
