// The dialog rules of a page, on the properties of its controls' windows.
#include "DialogBinding.h"

#include <commctrl.h>
#include <optional>
#include <string>

#include "ControlText.h"
#include "DialogRules.h"
#include "TextUtil.h"

namespace qv {

using forms::ControlKind;
using forms::ControlSpec;
using win::WindowText;

namespace {

// The properties that rules read and write, on the controls' windows.
class TWindowProperties : public TRuleProperties {
  public:
    // Wraps one page for the rule engine. Components are found by control name, and properties are
    // read from and written to the live control windows rather than the layout.
    explicit TWindowProperties(TPoolTemplate& form) : form_(form) {}

    // Returns nullopt for an unknown component or property, for Checked on a control that is
    // neither check box nor radio button, and for MaxLength on a non-edit kind. Booleans come back
    // as True or False.
    std::optional<std::string> Get(std::string_view component, std::string_view property) override {
        const int i = Find(component);
        if (i < 0) return std::nullopt;
        const ControlSpec& c = form_.Layout().controls[static_cast<size_t>(i)];
        HWND w = form_.ControlWindow(static_cast<size_t>(i));
        const auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
        if (SameTextAscii(property, "Enabled")) return flag(IsWindowEnabled(w));
        // Visible reads the control's own WS_VISIBLE bit, so a control on a hidden parent still
        // reports True.
        if (SameTextAscii(property, "Visible"))
            return flag(GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE);
        if (SameTextAscii(property, "Checked") &&
            (c.cls->kind == ControlKind::CheckBox || c.cls->kind == ControlKind::RadioButton))
            return flag(SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED);
        if (SameTextAscii(property, "MaxLength") && IsEditKind(c.cls->kind))
            return std::to_string(SendMessageA(w, EM_GETLIMITTEXT, 0, 0));
        if (SameTextAscii(property, "Caption") || SameTextAscii(property, "Text"))
            return WindowText(w);
        // Tag and Hint come from the layout and can only be read; Set ignores them.
        if (SameTextAscii(property, "Tag")) return std::to_string(c.tag);
        if (SameTextAscii(property, "Hint")) return c.hint;
        return std::nullopt;
    }

    void Set(std::string_view component, std::string_view property,
             std::string_view value) override {
        const int i = Find(component);
        if (i < 0) return;
        const ControlSpec& c = form_.Layout().controls[static_cast<size_t>(i)];
        HWND w = form_.ControlWindow(static_cast<size_t>(i));
        // Any value other than True, in any ASCII case, counts as off.
        const bool on = SameTextAscii(value, "True");
        if (SameTextAscii(property, "Enabled")) {
            EnableWindow(w, on);
        } else if (SameTextAscii(property, "Visible")) {
            // SW_SHOWNA shows the control without activating it.
            ShowWindow(w, on ? SW_SHOWNA : SW_HIDE);
        } else if (SameTextAscii(property, "Checked") &&
                   (c.cls->kind == ControlKind::CheckBox ||
                    c.cls->kind == ControlKind::RadioButton)) {
            SendMessageA(w, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        } else if (SameTextAscii(property, "MaxLength") && IsEditKind(c.cls->kind)) {
            // A value that does not parse as a number leaves the limit unchanged.
            if (auto n = ParseInt64(value))
                SendMessageA(w, EM_LIMITTEXT, static_cast<WPARAM>(*n), 0);
        } else if (SameTextAscii(property, "Caption") || SameTextAscii(property, "Text")) {
            SetWindowTextA(w, std::string(value).c_str());
        }
    }

  private:
    static bool IsEditKind(ControlKind k) {
        return k == ControlKind::Edit || k == ControlKind::Memo || k == ControlKind::RichEdit;
    }
    // Names compare without ASCII case; the first match wins, and -1 means none.
    int Find(std::string_view name) const {
        const auto& controls = form_.Layout().controls;
        for (size_t i = 0; i < controls.size(); ++i)
            if (SameTextAscii(controls[i].name, name)) return static_cast<int>(i);
        return -1;
    }
    TPoolTemplate& form_;
};

}  // namespace

void TDialogBinding::ApplyDialogRules(TPoolTemplate& form) {
    TWindowProperties properties(form);
    // The namespace qualifier calls the free rule-engine function. Unqualified, the name would
    // resolve to this member and call itself.
    qv::ApplyDialogRules(form.rules, properties);
}

}  // namespace qv
