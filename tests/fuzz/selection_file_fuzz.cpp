// Fuzzes the feature-selection file reader (both load modes, then a save of
// what was loaded) and the string and path splitters with arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ComponentRegistry.h"
#include "FeatureSelectionFile.h"
#include "PathText.h"
#include "ScriptVariables.h"
#include "StringCommands.h"

// Feeds the same bytes to the selection-file reader and, after that, to the string, path and
// replace helpers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Each load mode gets a fresh store and registry, so state left by one pass cannot reach the
    // other.
    for (qv::TSelectionLoad how : {qv::TSelectionLoad::Merge, qv::TSelectionLoad::Direct}) {
        qv::TVariableManager store;
        qv::ScriptVariables vars(store);
        qv::TComponentRegistry registry;
        registry.Define("Core", "", true);
        try {
            qv::ApplyFeatureSelectionText(text, registry, vars, how);
        } catch (const qv::EFeatureSelectionFile&) {
            // A refused file ends only this pass; the other mode still runs.
            continue;
        }
        // What was loaded saves as six lists again, and reloads.
        const std::string saved = qv::FeatureSelectionText(registry, vars, "", "Win32");
        qv::TComponentRegistry again;
        qv::ApplyFeatureSelectionText(saved, again, vars, qv::TSelectionLoad::Direct);
        // Only the names list is compared after the reload; the other lists are not checked here.
        if (again.names != registry.names) std::abort();
        // These calls are made for crashes alone; only the check items are passed back to the
        // registry.
        registry.RequiredSize();
        registry.TreeFill();
        std::vector<qv::TCheckItem> items = registry.CheckListFill();
        registry.CheckListReadBack(items);
    }
    const size_t cut = text.find('\n');
    const std::string_view first = text.substr(0, cut);
    // With no line feed, first is the whole text and rest is empty.
    const std::string_view rest = cut == std::string_view::npos ? "" : text.substr(cut + 1);
    // Runs modes 0 to 3, with the flag false, true, false, true.
    for (int mode = 0; mode < 4; ++mode) qv::ParseStringParts(first, rest, mode, mode % 2);
    for (int part = 0; part < 7; ++part) qv::ExtractPathPart(text, part);
    // At most the first three characters of rest are used; substr from 0 never throws.
    qv::ReplaceText(first, rest.substr(0, 3), "x", true, true);
    // The resolver fails for lengths divisible by 3, such as "abc", and answers "Name" otherwise,
    // so both outcomes are reached.
    qv::LongPathForm(text, [](const std::string& p) -> std::optional<std::string> {
        if (p.size() % 3 == 0) return std::nullopt;
        return std::string("Name");
    });
    return 0;
}
