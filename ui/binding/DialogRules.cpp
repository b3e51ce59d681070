/*
 * Parses dialog rules written as "IF (C.P = V)  THEN  T.Q := W;" and applies them to a property
 * store. Each rule compares a component property with a literal or with a Component.Property
 * reference. On a match, or on a mismatch for "<>", it sets the target property to a literal or a
 * referenced value. Rules that do not parse are skipped without an error.
 */
#include "DialogRules.h"

#include "ScriptVariables.h"

namespace qv {

namespace {

// The text before the separator, and the rest after it; false when it is missing.
bool Cut(std::string_view& rest, std::string_view separator, std::string& before) {
    const size_t at = rest.find(separator);
    if (at == std::string_view::npos) return false;
    before.assign(rest.substr(0, at));
    rest.remove_prefix(at + separator.size());
    return true;
}

TRuleValue ValueOf(const std::string& text) {
    const size_t dot = text.find('.');
    // The text is split at its first dot, so "a.b.c" gives "a" and "b.c"; text with no dot keeps
    // an empty property.
    if (dot == std::string::npos) return {text, ""};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

std::string Resolve(const TRuleValue& value, TRuleProperties& properties) {
    if (!value.IsReference()) return value.text;
    // A reference to a property the store does not have resolves to "".
    return properties.Get(value.text, value.property).value_or("");
}

}  // namespace

std::optional<TDialogRule> ParseDialogRule(std::string_view line) {
    if (line.size() < 4) return std::nullopt;
    // The first four characters are skipped without being checked.
    std::string_view rest = line.substr(4);  // "IF ("
    TDialogRule rule;
    std::string expected, assigned;
    if (!Cut(rest, ".", rule.component)) return std::nullopt;
    // The operator is decided before the cuts, because it picks the separator the next Cut looks
    // for.
    rule.notEqual = rest.find(" <> ") != std::string_view::npos;
    // The separators must match exactly, including the two spaces on each side of THEN.
    if (!Cut(rest, rule.notEqual ? " <> " : " = ", rule.property) ||
        !Cut(rest, ")  THEN  ", expected) || !Cut(rest, ".", rule.targetComponent) ||
        !Cut(rest, " := ", rule.targetProperty) || !Cut(rest, ";", assigned))
        return std::nullopt;
    rule.expected = ValueOf(expected);
    rule.assigned = ValueOf(assigned);
    return rule;
}

void ApplyDialogRules(std::string_view rulesCommaText, TRuleProperties& properties) {
    for (const std::string& line : SplitCommaText(rulesCommaText)) {
        const std::optional<TDialogRule> rule = ParseDialogRule(line);
        if (!rule) continue;
        const std::string expected = Resolve(rule->expected, properties);
        const std::string actual = properties.Get(rule->component, rule->property).value_or("");
        // For "=" the rule is skipped on a mismatch, and for "<>" on a match. A missing component
        // property compares as "".
        if ((actual == expected) == rule->notEqual) continue;
        properties.Set(rule->targetComponent, rule->targetProperty,
                       Resolve(rule->assigned, properties));
    }
}

}  // namespace qv
