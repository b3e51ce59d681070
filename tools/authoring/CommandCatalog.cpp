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

std::span<const CommandType> CommandTypes() {
    return kCommandTypes;
}

std::vector<std::string_view> ParameterNames(const CommandType& type) {
    std::vector<std::string_view> names;
    std::string_view rest = type.parameterNames;
    while (!rest.empty()) {
        const size_t bar = rest.find('|');
        names.push_back(rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return names;
}

std::string CommandTableMarkdown() {
    std::string out = "| Command | Count | Parameters |\n| --- | --- | --- |\n";
    for (const auto& t : kCommandTypes) {
        std::string names;
        const auto list = ParameterNames(t);
        for (size_t k = 0; k < list.size(); ++k) {
            if (k) names.append(", ");
            names.append(std::to_string(k + 1)).append(" ").append(list[k]);
        }
        out.append("| ").append(t.name).append(" | ").append(std::to_string(t.parameterCount));
        out.append(" | ").append(names.empty() ? "-" : names).append(" |\n");
    }
    return out;
}

}  // namespace qv
