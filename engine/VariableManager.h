// The variable store: text values by name. Names are the same variable when they
// differ only in the case of A-Z; a name keeps the case of its first definition.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

class TVariableManager {
  public:
    explicit TVariableManager(bool lockReads = true) : LockReads(lockReads) {}
    TVariableManager(const TVariableManager&) = delete;
    TVariableManager& operator=(const TVariableManager&) = delete;

    void SetValue(std::string_view name, std::string_view value);
    // One locked step: a missing variable is created under the name in upper
    // case, with the value when write is true and empty otherwise; an existing
    // one takes the value when write is true.
    void SetValueCreatingUpper(std::string_view name, std::string_view value, bool write);
    std::string GetValue(std::string_view name) const;
    // One locked lookup: true with the value when the variable exists.
    bool TryGetValue(std::string_view name, std::string& value) const;
    bool Exists(std::string_view name) const;
    void Clear();
    // Clears the list, then appends name, value, name, value, ...; returns the line count.
    size_t GetAll(std::vector<std::string>& list) const;

    // Replaces each $NAME$ of an existing variable by its value, rescanning
    // inserted values. Always ends: a reference met inside the value of the same
    // variable (directly or through a cycle) stays as written.
    std::string Expand(std::string_view text) const;
    // The same, with each inserted value wrapped in double quotes.
    std::string ExpandQuoted(std::string_view text) const;

    // Watched variables: a caller that reads a variable before every command
    // registers it once and rereads it only when its version has moved (any
    // write of it, and Clear, move it). Returns the watch slot.
    int Watch(std::string_view name);
    uint32_t WatchVersion(int slot) const {
        return versions_[static_cast<size_t>(slot)].load(std::memory_order_acquire);
    }

  private:
    // Hash and equality that fold A-Z only; transparent, so lookups by
    // string_view allocate nothing.
    struct FoldedHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    std::string ExpandWith(std::string_view text, bool quoted) const;
    std::string ExpandRescanning(std::string out, std::string firstValue, std::string firstKey,
                                 std::string_view rest, bool quoted) const;
    std::unique_lock<std::mutex> ReadLock() const;

    struct Entry {
        std::string value;
        int watch = -1;  // watch slot, or -1
    };
    int WatchSlotOf(std::string_view name) const;
    void Bump(int slot) {
        versions_[static_cast<size_t>(slot)].fetch_add(1, std::memory_order_release);
    }

    mutable std::mutex Lock;
    const bool LockReads;
    // Name (as first defined) to value.
    std::unordered_map<std::string, Entry, FoldedHash, FoldedEqual> Table;
    static constexpr size_t kMaxWatches = 32;
    std::vector<std::string> watched_;
    std::array<std::atomic<uint32_t>, kMaxWatches> versions_{};
};

}  // namespace qv
