/*
 * Turns the verbs parameter of a file type into shell verbs with their command lines. VerbItems
 * picks either the ";" form or the comma form and yields each verb's fields. FileTypeVerbs builds
 * each command from the quoted program and the arguments, which QuotedDocumentArguments rewrites
 * so the document placeholder stays one argument.
 */
#include "FileTypeVerbs.h"

#include "ScriptVariables.h"

namespace qv {

namespace {

constexpr std::string_view kDocument = "\"%1\"";

// Gives empty text when only blanks or tabs remain; otherwise it cuts both ends.
std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string();
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The parts between separators that stand outside double quotes, trimmed.
std::vector<std::string> SplitOutsideQuotes(std::string_view text, char separator) {
    std::vector<std::string> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') quoted = !quoted;
        if (i == text.size() || (text[i] == separator && !quoted)) {
            parts.push_back(Trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

bool HasSemicolonOutsideQuotes(std::string_view text) {
    // More than one part means at least one separator stood outside quotes.
    return SplitOutsideQuotes(text, ';').size() > 1;
}

std::vector<std::vector<std::string>> VerbItems(std::string_view verbs) {
    std::vector<std::vector<std::string>> items;
    if (HasSemicolonOutsideQuotes(verbs)) {
        for (const std::string& part : SplitOutsideQuotes(verbs, ';'))
            items.push_back(SplitOutsideQuotes(part, ','));
    } else {
        // Without a ";" the comma form is split by SplitCommaText, first into items and then into
        // fields.
        for (const std::string& item : SplitCommaText(verbs)) items.push_back(SplitCommaText(item));
    }
    return items;
}

}  // namespace

std::string QuotedDocumentArguments(std::string_view arguments) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // The quote flips before the %1 test, so in "%1" the opening quote is already counted and
        // the %1 stays as it is; /p %1 becomes /p "%1".
        if (arguments[i] == '"') quoted = !quoted;
        if (!quoted && arguments.substr(i, 2) == "%1") {
            out += kDocument;
            ++i;
            continue;
        }
        out.push_back(arguments[i]);
    }
    return out;
}

std::vector<TFileTypeVerb> FileTypeVerbs(std::string_view verbs, std::string_view program) {
    std::vector<std::vector<std::string>> items = VerbItems(verbs);
    // Without verbs the document still opens in the program.
    if (Trimmed(verbs).empty()) items = {{"open"}};
    std::vector<TFileTypeVerb> result;
    for (std::vector<std::string>& item : items) {
        // Items without a verb name are skipped.
        if (item.empty() || item[0].empty()) continue;
        TFileTypeVerb verb{item[0], "\"" + std::string(program) + "\"", {}};
        // Only fields 2 to 4 become DDE fields; any later ones are ignored.
        for (size_t field = 2; field < item.size() && field < 5; ++field)
            verb.dde.push_back(item[field]);
        const std::string arguments = item.size() > 1 ? item[1] : std::string();
        // With program C:\App\a.exe: {print,/p %1} gives "C:\App\a.exe" /p "%1", and {open} gives
        // "C:\App\a.exe" "%1". {open,,[open(%1)]} leaves just the quoted program, because the DDE
        // command takes the document.
        const bool byDde = !verb.dde.empty() && !verb.dde[0].empty();
        if (!arguments.empty())
            verb.command += " " + QuotedDocumentArguments(arguments);
        else if (!byDde)
            verb.command += " " + std::string(kDocument);
        result.push_back(std::move(verb));
    }
    return result;
}

}  // namespace qv
