// Fuzzes the message-file reader and the translation files with their lookups:
// the input is cut into a message file and the four parallel translation files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "MessageFile.h"
#include "TextUtil.h"
#include "Translations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto messages = qv::ParseMessageFile(text, "German", qv::DefaultEngineMessages());
    if (messages.table) {
        for (const std::string& slot : *messages.table)
            for (char c : slot)
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') std::abort();
    }

    // Four files, cut at the first three form feeds (absent ones are missing files).
    std::string_view parts[4];
    bool present[4] = {};
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i) {
        const size_t cut = i < 3 ? rest.find('\f') : std::string_view::npos;
        parts[i] = rest.substr(0, cut);
        present[i] = true;
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);
    }
    auto part = [&](int i) {
        return present[i] ? std::optional<std::string_view>(parts[i]) : std::nullopt;
    };
    qv::TTranslations t;
    t.Assign(part(0), part(1), part(2), part(3));
    for (const std::string& key : qv::SplitLines(parts[0])) {
        for (int ordinal = 0; ordinal < 4; ++ordinal)
            for (auto mode : {qv::TLocMode::All, qv::TLocMode::NewOnly, qv::TLocMode::VarsOnly})
                t.TranslateParameter(key, key, ordinal, mode, nullptr);
        t.TranslateDialogText(key, key);
    }
    return 0;
}
