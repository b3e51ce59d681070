/*
 * Builds the author's guide table by walking Commands() once, one Markdown row per catalogued
 * command in table order, with each parameter name numbered from 1 and a Runs column taken from
 * the row's flags.
 */
#include "CommandCatalog.h"

#include "CommandTable.h"

namespace qv {

std::string CommandTableMarkdown() {
    std::string out = "| Command | Count | Parameters | Runs |\n| --- | --- | --- | --- |\n";
    for (const auto& row : Commands()) {
        std::string names;
        const auto list = row.ParameterNames();
        for (size_t k = 0; k < list.size(); ++k) {
            if (k) names.append(", ");
            names.append(std::to_string(k + 1)).append(" ").append(list[k]);
        }
        // kRuns is checked before kInterpreted, and a row with neither flag shows as "no-op".
        const char* runs = row.Has(kRuns) ? "yes" : row.Has(kInterpreted) ? "not yet" : "no-op";
        out.append("| ").append(row.name).append(" | ").append(
            std::to_string(row.ParameterCount()));
        out.append(" | ").append(names.empty() ? "-" : names).append(" | ").append(runs);
        out.append(" |\n");
    }
    return out;
}

}  // namespace qv
