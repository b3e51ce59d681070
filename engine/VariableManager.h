// The variable store: text values by name. Names are the same variable when they
// differ only in the case of A-Z; a name keeps the case of its first definition.
#pragma once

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

private:
    struct Entry {
        std::string name;  // as first defined
        std::string value;
    };
    std::string ExpandWith(std::string_view text, bool quoted) const;
    std::unique_lock<std::mutex> ReadLock() const;

    mutable std::mutex Lock;
    const bool LockReads;
    std::unordered_map<std::string, Entry> Table;  // key: name with A-Z folded
};

}  // namespace qv
