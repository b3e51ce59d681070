// The component registry: the components a setup defines (a backslash in a name
// makes a subcomponent), their selection, visibility, choice and size, and the
// operations the commands and the wizard's component lists use. Names compare as
// the user's locale ignores case. One registry lives for the whole process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view kPredefinedComponent = "ZEPH-PREDEF-COMPONENT";

// An item of the flat component list of the dialogs.
struct TCheckItem {
    std::string text;
    bool checked = false;
};

// A node of the component tree of the dialogs; parent is an index into the
// nodes (-1 at the top), data the component's 1-based index (0 for a node that
// only stands for a path segment).
struct TTreeNode {
    std::string text;
    int parent = -1;
    int image = 0;
    size_t data = 0;
};

class TComponentRegistry {
  public:
    // Lists in the layout of the feature-selection file. names, states and
    // descriptions are parallel; sizes holds name, size, name, size ...
    std::vector<std::string> names, states, descriptions, sizes, deleted, hidden, locked;
    // Names of the variables "Set Variable" marked to be remembered.
    std::vector<std::string> remembered;
    // Sum of the sizes of the installed instance's selected components.
    int64_t installedBase = 0;

    int IndexOf(std::string_view name) const;
    bool Exists(std::string_view name) const { return IndexOf(name) >= 0; }

    void Define(std::string_view name, std::string_view description, bool selected);
    void SetState(std::string_view name, bool selected);
    void SetStateByIndex(size_t index, bool selected);
    // False for a name not defined or deleted.
    bool GetState(std::string_view name) const;

    void Delete(std::string_view name);
    // true: the user may change the selection again; false: locks it.
    void SetChoice(std::string_view name, bool changeable);
    void SetVisibility(std::string_view name, bool visible);
    // False (and nothing changed) when the size is not a 64-bit number or the
    // component is not defined.
    bool SetSpace(std::string_view name, std::string_view size);

    bool IsDeleted(std::string_view name) const;
    bool IsHidden(std::string_view name) const;
    bool IsLocked(std::string_view name) const;
    bool IsHiddenWithAncestors(std::string_view name) const;
    bool IsLockedWithAncestors(std::string_view name) const;

    int64_t SizeOf(std::string_view name) const;
    // True when sizes has an entry for the name (a size of 0 among them).
    bool HasSize(std::string_view name) const { return SizeEntry(name) >= 0; }
    // Selected, not deleted components.
    int64_t SelectedSize() const;
    // The same, minus the installed-size base.
    int64_t RequiredSize() const { return SelectedSize() - installedBase; }
    std::string DescriptionOf(std::string_view name) const;

    // The sizes from the script image (upper-case name, size, ...).
    void SetImageSizes(std::vector<std::string> pairs) { sizes = std::move(pairs); }
    // Remembers a variable name once (ignoring case).
    void Remember(std::string_view name);

    // Empties every list but sizes.
    void Clear();

    // The wizard's flat list: top-level components that are neither predefined,
    // deleted nor hidden, checked by their state.
    std::vector<TCheckItem> CheckListFill() const;
    // Stores each item's check mark into every component whose name begins with
    // the item's text and is not locked (itself or by an ancestor); a top-level
    // item then shows the state of the last matching component.
    void CheckListReadBack(std::vector<TCheckItem>& items);
    // The wizard's tree: one node per path segment.
    std::vector<TTreeNode> TreeFill() const;

  private:
    const std::string& StateAt(size_t index) const;
    void StoreState(size_t index, bool selected);
    void StoreDescription(size_t index, std::string_view description);
    // Index of the name in sizes (a name position), or -1.
    int SizeEntry(std::string_view name) const;
};

// The process's registry.
TComponentRegistry& Components();

// Free and remaining space for the dialogs. freeSpace is what the system reports
// for the drive of TARGETDIR, -1 when TARGETDIR is empty.
inline int64_t RemainingSpace(const TComponentRegistry& r, int64_t freeSpace) {
    return freeSpace - r.RequiredSize();
}

// A byte count for dialog labels: "1,048,575 bytes", "1,024 KB", "5,120 MB" with
// the unit words of the active language.
std::string SizeText(int64_t bytes, std::string_view bytesWord = "bytes",
                     std::string_view kiloWord = "KB", std::string_view megaWord = "MB");

}  // namespace qv
