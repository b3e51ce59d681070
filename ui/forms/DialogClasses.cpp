/*
 * Decides which component classes a dialog may use by taking them from the control table, and
 * finds the classes in an object tree that fall outside that set. Class names are compared without
 * regard to case through SameTextAscii.
 */
#include "DialogClasses.h"

#include <algorithm>

#include "ControlTable.h"
#include "TextUtil.h"

namespace qv::forms {

namespace {

// Walks the tree depth first below obj, so the root's own class is never tested. A class already
// listed in any case is skipped, so the first spelling met is the one kept.
void CollectUnknown(const FormObject& obj, std::vector<std::string>& unknown) {
    for (const FormObject& child : obj.children) {
        bool seen = std::any_of(unknown.begin(), unknown.end(), [&](const std::string& u) {
            return SameTextAscii(u, child.className);
        });
        if (!seen && !IsDialogClass(child.className)) unknown.push_back(child.className);
        CollectUnknown(child, unknown);
    }
}

}  // namespace

const std::vector<std::string_view>& DialogClassNames() {
    // Built once, on the first call, from ControlClasses(); every later call returns the same
    // vector.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const ControlClass& c : ControlClasses()) n.push_back(c.className);
        return n;
    }();
    return names;
}

bool IsDialogClass(std::string_view className) {
    const auto& names = DialogClassNames();
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return SameTextAscii(n, className); });
}

std::vector<std::string> UnknownDialogClasses(const FormObject& root) {
    std::vector<std::string> unknown;
    CollectUnknown(root, unknown);
    return unknown;
}

}  // namespace qv::forms
