#include "ScriptLint.h"

#include <set>

#include "BlockCompiler.h"
#include "CommandTable.h"
#include "PredefinedNames.h"
#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

namespace {

// Texts in the $...$ form that stand for something else than a variable.
const char* const kNotVariables[] = {"WILD_DOLLAR", "ZEPH_UAC"};

constexpr int kComparisonCodes = 7;         // 0 to 6
constexpr int kMathematicsOperations = 16;  // 0 to 15

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Every "$NAME$" in the text whose NAME is a plain name (letters, digits, "_").
std::vector<std::string> ReferencedNames(std::string_view text) {
    std::vector<std::string> names;
    size_t p = 0;
    for (;;) {
        const size_t a = text.find('$', p);
        if (a == std::string_view::npos) return names;
        const size_t b = text.find('$', a + 1);
        if (b == std::string_view::npos) return names;
        const std::string_view name = text.substr(a + 1, b - a - 1);
        bool plain = !name.empty();
        for (char c : name) plain = plain && IsNameChar(c);
        if (!plain) {
            p = b;  // the closing "$" may open the next reference
            continue;
        }
        names.emplace_back(name);
        p = b + 1;
    }
}

class Linter {
  public:
    explicit Linter(const TScriptImage& image) : img_(image) {
        for (const char* name : ReservedVariableNames()) known_.insert(name);
        for (const char* name : MorePredefinedNames()) known_.insert(name);
        for (const char* name : kNotVariables) known_.insert(name);
        CollectSetNames();
    }

    std::vector<ScriptWarning> Run() {
        std::vector<TFlowKind> open;  // the openers around the current command
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            if (!img_.IsEnabled(i)) continue;
            const std::string& n = img_.CommandNames[i];
            const TCommandInfo* row = FindCommand(n);
            const TFlowKind flow = row ? row->flow : TFlowKind::Other;
            if ((flow == TFlowKind::Else || flow == TFlowKind::ElseIf) &&
                (open.empty() || open.back() != TFlowKind::If))
                Warn(i, "\"" + n + "\" outside any \"If\"");
            Nesting(flow, open);
            if (row && row->check == TCheck::Condition) Comparison(i);
            if (row && row->check == TCheck::Mathematics) Operation(i);
            References(i, row);
            AnswerReads(i, row);
        }
        return std::move(warnings_);
    }

  private:
    static void Nesting(TFlowKind flow, std::vector<TFlowKind>& open) {
        switch (flow) {
            case TFlowKind::If:
            case TFlowKind::WizardLoop:
            case TFlowKind::While:
            case TFlowKind::Repeat:
                open.push_back(flow);
                break;
            case TFlowKind::End:
            case TFlowKind::Wend:
            case TFlowKind::Until:
                if (!open.empty()) open.pop_back();
                break;
            default:
                break;
        }
    }

    void Warn(size_t i, std::string message) { warnings_.push_back({i, std::move(message)}); }

    void Comparison(size_t i) {
        const std::string& code = GetParameter(img_, i, 2);
        const auto v = ParseInt32(code);
        if (!v || *v < 0 || *v >= kComparisonCodes)
            Warn(i, "comparison code \"" + code +
                        "\" is not one the engine defines (0 to 6): the condition is always false");
    }

    void Operation(size_t i) {
        const std::string& op = GetParameter(img_, i, 3);
        const auto v = ParseInt32(op);
        if (!v || *v < 0 || *v >= kMathematicsOperations)
            Warn(i, "Mathematics operation \"" + op +
                        "\" is not one the engine defines (0 to 15): the result is left unchanged");
    }

    void References(size_t i, const TCommandInfo* row) {
        auto check = [&](const std::string& name) {
            const std::string upper = AsciiUpperCase(name);
            if (known_.count(upper) || !reported_.insert(upper).second) return;
            Warn(i, "variable " + name +
                        " is read here, but no command sets it and the engine does not predefine "
                        "it");
        };
        const size_t count =
            static_cast<size_t>(row ? row->ParameterCount() : kPluginParameterCount);
        for (size_t k = 1; k <= count; ++k)
            for (const auto& name :
                 ReferencedNames(WithoutRememberMarker(GetParameter(img_, i, k))))
                check(name);
    }

    // A "MessageBox" answer read back: every setup can be run silently, and then
    // no box is shown and the variable holds the answer that declines (or the
    // value given on the command line). Once per variable, at its first read
    // after a box that stores it.
    void AnswerReads(size_t i, const TCommandInfo* row) {
        if (!row) return;
        if (row->name == std::string_view("MessageBox")) {
            if (const std::string& name = GetParameter(img_, i, 5); !name.empty())
                boxesSeen_.insert(AsciiUpperCase(name));
            return;
        }
        std::vector<std::string> read;
        if (row->check == TCheck::Condition) {
            const std::string& text = GetParameter(img_, i, 1);
            const std::string name = ReferenceName(text);
            read.push_back(name.empty() ? text : name);
        }
        for (size_t k = 1; k <= static_cast<size_t>(row->ParameterCount()); ++k)
            for (auto& name : ReferencedNames(GetParameter(img_, i, k))) read.push_back(name);
        for (const std::string& name : read) {
            const std::string upper = AsciiUpperCase(name);
            if (!boxesSeen_.count(upper) || !answersReported_.insert(upper).second) continue;
            Warn(i, "variable " + name +
                        " holds a MessageBox answer: in a silent run no box is shown and it "
                        "holds the answer that declines (CANCEL, NO or ABORT; OK for a box "
                        "with OK alone) unless the command line gives it");
        }
    }

    // "NAME$ZEPH$ZEPH$TRUE" names the variable NAME (remembered between runs).
    static std::string WithoutRememberMarker(std::string text) {
        if (const size_t m = text.find(kRememberMarker); m != std::string::npos)
            text.erase(m, kRememberMarker.size());
        return text;
    }

    // The variables every command sets, wherever it stands, so that a reference
    // before the command that sets it (in a loop, after a jump) is no warning:
    // the parameters the block check declares, and those named as a result
    // (the check does not declare every one, such as that of "Run Program").
    void CollectSetNames() {
        for (size_t i = 0; i < img_.CommandCount(); ++i) {
            const TCommandInfo* row = FindCommand(img_.CommandNames[i]);
            if (!row) continue;
            const auto names = row->ParameterNames();
            for (int k = 1; k <= row->ParameterCount(); ++k) {
                const bool result = static_cast<size_t>(k) <= names.size() &&
                                    names[static_cast<size_t>(k) - 1].ends_with("result");
                if (!(row->declared & P(k)) && !result) continue;
                std::string name = GetParameter(img_, i, static_cast<size_t>(k));
                if (const size_t m = name.find(kRememberMarker); m != std::string::npos)
                    name.erase(m);  // the marker and the flag after it
                if (!name.empty()) known_.insert(AsciiUpperCase(name));
            }
        }
    }

    const TScriptImage& img_;
    std::set<std::string> known_;     // upper case
    std::set<std::string> reported_;  // warned once, at the first reference
    std::set<std::string> boxesSeen_;         // result variables of the boxes so far
    std::set<std::string> answersReported_;  // upper case
    std::vector<ScriptWarning> warnings_;
};

}  // namespace

std::optional<size_t> UnbalancedBlockCommand(const TScriptImage& image, std::string_view closer) {
    const bool end = closer == "END", wend = closer == "WEND";
    const TFlowKind closes = end ? TFlowKind::End : wend ? TFlowKind::Wend : TFlowKind::Until;
    std::vector<size_t> open;
    for (size_t i = 0; i < image.CommandCount(); ++i) {
        if (!image.IsEnabled(i)) continue;
        const TCommandInfo* row = FindCommand(image.CommandNames[i]);
        if (!row) continue;
        const TFlowKind f = row->flow;
        if (end ? f == TFlowKind::If || f == TFlowKind::WizardLoop
                : f == (wend ? TFlowKind::While : TFlowKind::Repeat)) {
            open.push_back(i);
        } else if (f == closes) {
            if (open.empty()) return i;
            open.pop_back();
        }
    }
    if (open.empty()) return std::nullopt;
    return open.back();
}

std::vector<ScriptWarning> ScriptWarnings(const TScriptImage& image) {
    return Linter(image).Run();
}

}  // namespace qv
