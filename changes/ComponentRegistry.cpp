/*
 * Holds the components a setup script defines, in parallel lists indexed by definition order:
 * names, selection states ("TRUE", "FALSE" or empty), and descriptions. Separate name lists mark
 * deleted, hidden and locked components, and a flat list keeps name/size pairs. Most lookups
 * compare with LocaleSameText. Backslashes in a name form a hierarchy, which the tree fill, the
 * ancestor checks and the check-list read-back walk. Deleting only marks a name, and Define
 * revives it. CheckListFill and TreeFill build display lists from this state, and
 * CheckListReadBack writes the user's ticks back into the states.
 */
#include "ComponentRegistry.h"

#include <algorithm>

#include "LocaleText.h"
#include "ScriptImage.h"
#include "ScriptVariables.h"
#include "TextUtil.h"

namespace qv {

namespace {

// StateAt returns these by reference, so they need static lifetime.
const std::string kTrue = "TRUE", kFalse = "FALSE", kEmpty;

bool Contains(const std::vector<std::string>& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& s) { return LocaleSameText(s, name); });
}

// Removes one match only; the adders below never insert a name twice.
void RemoveFirst(std::vector<std::string>& list, std::string_view name) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const std::string& s) { return LocaleSameText(s, name); });
    if (it != list.end()) list.erase(it);
}

// True when the name or one of its ancestors (the name cut at its last
// backslash, again and again) is in the list.
bool WithAncestors(const std::vector<std::string>& list, std::string_view name) {
    // Example: "A\\B\\C" checks "A\\B\\C", then "A\\B", then "A", and stops when no backslash is
    // left.
    for (;;) {
        if (Contains(list, name)) return true;
        const size_t cut = name.rfind('\\');
        if (cut == std::string_view::npos) return false;
        name = name.substr(0, cut);
    }
}

// Inserts a comma before each digit whose remaining count is a multiple of 3: 1234567 gives
// "1,234,567".
std::string GroupThousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

// Linear scan in definition order; -1 when the name is absent.
int TComponentRegistry::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (LocaleSameText(names[i], name)) return static_cast<int>(i);
    return -1;
}

// states can be shorter than names; missing slots read as empty, and GetState then treats them as
// not selected.
const std::string& TComponentRegistry::StateAt(size_t index) const {
    return index < states.size() ? states[index] : kEmpty;
}

void TComponentRegistry::StoreState(size_t index, bool selected) {
    if (states.size() <= index) states.resize(index + 1);
    states[index] = selected ? kTrue : kFalse;
}

void TComponentRegistry::StoreDescription(size_t index, std::string_view description) {
    if (descriptions.size() <= index) descriptions.resize(index + 1);
    descriptions[index] = std::string(description);
}

// sizes alternates name (even index) and size text (odd index).
int TComponentRegistry::SizeEntry(std::string_view name) const {
    // Only name positions: a size text never stands for a component.
    for (size_t n = 0; n < sizes.size(); n += 2)
        if (LocaleSameText(sizes[n], name)) return static_cast<int>(n);
    return -1;
}

void TComponentRegistry::Define(std::string_view name, std::string_view description,
                                bool selected) {
    // A known name is un-deleted and keeps its index; its description is replaced below.
    int index = IndexOf(name);
    if (index >= 0) {
        RemoveFirst(deleted, name);
    } else {
        names.emplace_back(name);
        index = static_cast<int>(names.size() - 1);
    }
    StoreDescription(static_cast<size_t>(index), description);
    if (SizeEntry(name) < 0) {
        // An odd length means a trailing name with no size. Dropping it keeps names on even
        // positions before the new pair goes on.
        if (sizes.size() % 2) sizes.pop_back();  // a name without its size
        sizes.emplace_back(name);
        sizes.emplace_back("0");
    }
    // A re-definition never resets a selection already made.
    if (StateAt(static_cast<size_t>(index)).empty())
        StoreState(static_cast<size_t>(index), selected);
}

void TComponentRegistry::SetState(std::string_view name, bool selected) {
    const int index = IndexOf(name);
    if (index >= 0) StoreState(static_cast<size_t>(index), selected);
}

void TComponentRegistry::SetStateByIndex(size_t index, bool selected) {
    if (index < names.size()) StoreState(index, selected);
}

bool TComponentRegistry::GetState(std::string_view name) const {
    const int index = IndexOf(name);
    // A deleted component reads as unselected, whatever state it has stored.
    if (index < 0 || IsDeleted(name)) return false;
    return TextToBool(StateAt(static_cast<size_t>(index)));
}

void TComponentRegistry::Delete(std::string_view name) {
    // Only names that exist, and never twice.
    if (Exists(name) && !IsDeleted(name)) deleted.emplace_back(name);
}

void TComponentRegistry::SetChoice(std::string_view name, bool changeable) {
    // true unlocks by removing the name; false locks an existing name once.
    if (changeable)
        RemoveFirst(locked, name);
    else if (Exists(name) && !IsLocked(name))
        locked.emplace_back(name);
}

void TComponentRegistry::SetVisibility(std::string_view name, bool visible) {
    if (visible)
        RemoveFirst(hidden, name);
    else if (Exists(name) && !IsHidden(name))
        hidden.emplace_back(name);
}

bool TComponentRegistry::SetSpace(std::string_view name, std::string_view size) {
    // Rejects text that does not parse and names that do not exist, returning false. The size is
    // stored re-formatted from the parsed number.
    const auto bytes = ParseInt64(size);
    if (!bytes || !Exists(name)) return false;
    const int entry = SizeEntry(name);
    // The pair is complete, so its size slot is overwritten in place.
    if (entry >= 0 && static_cast<size_t>(entry) + 1 < sizes.size()) {
        sizes[static_cast<size_t>(entry) + 1] = std::to_string(*bytes);
    } else {
        // The match is the trailing name with no size: it is dropped, then a full pair is
        // appended.
        if (entry >= 0) sizes.pop_back();  // a name without its size
        sizes.emplace_back(name);
        sizes.emplace_back(std::to_string(*bytes));
    }
    return true;
}

bool TComponentRegistry::IsDeleted(std::string_view name) const {
    return Contains(deleted, name);
}
bool TComponentRegistry::IsHidden(std::string_view name) const {
    return Contains(hidden, name);
}
bool TComponentRegistry::IsLocked(std::string_view name) const {
    return Contains(locked, name);
}
bool TComponentRegistry::IsHiddenWithAncestors(std::string_view name) const {
    return WithAncestors(hidden, name);
}
bool TComponentRegistry::IsLockedWithAncestors(std::string_view name) const {
    return WithAncestors(locked, name);
}

int64_t TComponentRegistry::SizeOf(std::string_view name) const {
    const int entry = SizeEntry(name);
    // Returns 0 for an unknown name, a missing size slot or unparsable text.
    if (entry < 0 || static_cast<size_t>(entry) + 1 >= sizes.size()) return 0;
    const auto v = ParseInt64(sizes[static_cast<size_t>(entry) + 1]);
    return v ? *v : 0;
}

int64_t TComponentRegistry::SelectedSize() const {
    int64_t sum = 0;
    // Adds up the sizes of components that are selected and not deleted; hidden and locked ones
    // still count.
    for (size_t i = 0; i < names.size(); ++i)
        if (TextToBool(StateAt(i)) && !IsDeleted(names[i])) sum += SizeOf(names[i]);
    return sum;
}

std::string TComponentRegistry::DescriptionOf(std::string_view name) const {
    const int index = IndexOf(name);
    if (index < 0 || static_cast<size_t>(index) >= descriptions.size()) return {};
    return descriptions[static_cast<size_t>(index)];
}

void TComponentRegistry::Remember(std::string_view name) {
    // Compares with SameTextAscii, unlike the locale-aware lookups elsewhere.
    if (!std::any_of(remembered.begin(), remembered.end(),
                     [&](const std::string& s) { return SameTextAscii(s, name); }))
        remembered.emplace_back(name);
}

// Leaves sizes and remembered as they are.
void TComponentRegistry::Clear() {
    names.clear();
    states.clear();
    descriptions.clear();
    deleted.clear();
    hidden.clear();
    locked.clear();
}

std::vector<TCheckItem> TComponentRegistry::CheckListFill() const {
    std::vector<TCheckItem> items;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // Lists top-level components only: names with a backslash are skipped, as are the
        // predefined, deleted and hidden ones.
        if (name == kPredefinedComponent || IsDeleted(name) || IsHidden(name) ||
            name.find('\\') != std::string::npos)
            continue;
        items.push_back({name, StateAt(i) == kTrue});
    }
    return items;
}

// Each item's text is an uppercase prefix, so "A" also matches "A\\X" and "AB". Every match not
// locked itself or through an ancestor takes the item's tick.
void TComponentRegistry::CheckListReadBack(std::vector<TCheckItem>& items) {
    for (TCheckItem& item : items) {
        const std::string prefix = LocaleUpperCase(item.text);
        std::vector<size_t> matching;
        for (size_t i = 0; i < names.size(); ++i)
            if (LocaleUpperCase(names[i]).compare(0, prefix.size(), prefix) == 0)
                matching.push_back(i);
        for (size_t i : matching)
            if (!IsLockedWithAncestors(names[i])) StoreState(i, item.checked);
        // Items whose text has a backslash keep their tick as given.
        if (item.text.find('\\') != std::string::npos) continue;
        // The tick is re-read from the stored states, the last match winning, so a locked
        // component shows its kept state.
        for (size_t i : matching) item.checked = StateAt(i) == kTrue;
    }
}

// Builds a flat tree: each backslash segment becomes a node found by parent and text, and is
// created if missing. Example: "A\\B" defined before "A" first creates node "A" with data 0.
// Defining "A" later finds that node and fills it in.
std::vector<TTreeNode> TComponentRegistry::TreeFill() const {
    std::vector<TTreeNode> nodes;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name == kPredefinedComponent || IsDeleted(name) || IsHiddenWithAncestors(name))
            continue;
        int parent = -1;
        size_t start = 0;
        for (;;) {
            const size_t cut = name.find('\\', start);
            // For the last segment cut is npos; substr clamps the length, so the segment runs to
            // the end.
            const std::string segment = name.substr(start, cut - start);
            int found = -1;
            for (size_t n = 0; n < nodes.size() && found < 0; ++n)
                if (nodes[n].parent == parent && LocaleSameText(nodes[n].text, segment))
                    found = static_cast<int>(n);
            if (found < 0) {
                nodes.push_back({segment, parent, 0, 0});
                found = static_cast<int>(nodes.size() - 1);
            }
            parent = found;
            if (cut == std::string::npos) break;
            start = cut + 1;
        }
        // parent is now the name's own node: image 1 when selected, data the index plus 1, so 0
        // marks a node that is only a path segment.
        nodes[static_cast<size_t>(parent)].image = StateAt(i) == kTrue ? 1 : 0;
        nodes[static_cast<size_t>(parent)].data = i + 1;
    }
    return nodes;
}

TComponentRegistry& Components() {
    static TComponentRegistry registry;
    return registry;
}

// Values of 1 GiB or more are shown in MiB with megaWord, 1 MiB or more in KiB with kiloWord,
// anything smaller in bytes. Example: 5,000,000 gives "4,882 " plus kiloWord.
std::string SizeText(int64_t bytes, std::string_view bytesWord, std::string_view kiloWord,
                     std::string_view megaWord) {
    int64_t n = bytes;
    std::string_view unit = bytesWord;
    if (bytes >= 1073741824) {
        n = bytes / 1048576;
        unit = megaWord;
    } else if (bytes >= 1048576) {
        n = bytes / 1024;
        unit = kiloWord;
    }
    // The magnitude is taken in unsigned arithmetic, so the most negative int64 does not overflow.
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string text = n < 0 ? "-" : "";
    text.append(GroupThousands(magnitude)).append(" ").append(unit);
    return text;
}

}  // namespace qv
