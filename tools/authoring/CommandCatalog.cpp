#include "CommandCatalog.h"

namespace qv {

namespace {

const CommandType kCommandTypes[] = {
#include "CommandCatalog.inc"
};

}  // namespace

const CommandType* FindCommandType(std::string_view name) {
    for (const auto& t : kCommandTypes)
        if (name == t.name) return &t;
    return nullptr;
}

}  // namespace qv
