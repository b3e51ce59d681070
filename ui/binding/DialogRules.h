// The dialog's rules: one-line conditional assignments between control properties
// ("IF (AcceptRadio.Checked = True)  THEN  NextButton.Enabled := True;"), read
// from the rule file beside the dialog file and evaluated after every change on
// the page. Properties are read and written as text ("True", "False", numbers).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A value of a rule: literal text, or a property reference (a value with a ".").
struct TRuleValue {
    std::string text;      // the literal, or the component of a reference
    std::string property;  // empty: a literal
    bool IsReference() const { return !property.empty(); }
};

struct TDialogRule {
    std::string component, property;  // what the condition reads
    bool notEqual = false;            // " <> " rather than " = "
    TRuleValue expected;
    std::string targetComponent, targetProperty;
    TRuleValue assigned;
};

// Cuts one line; nullopt when a separator is missing.
std::optional<TDialogRule> ParseDialogRule(std::string_view line);

// The controls' properties as the rules see them (names compared ignoring case).
class TRuleProperties {
  public:
    virtual ~TRuleProperties() = default;
    // nullopt when the component or the property does not exist.
    virtual std::optional<std::string> Get(std::string_view component,
                                           std::string_view property) = 0;
    // Does nothing when the component or the property does not exist.
    virtual void Set(std::string_view component, std::string_view property,
                     std::string_view value) = 0;
};

// Every rule once, in order (a later rule sees what an earlier one assigned).
// The rules are the rule file's lines as one comma text.
void ApplyDialogRules(std::string_view rulesCommaText, TRuleProperties& properties);

}  // namespace qv
