#include "VariableManager.h"

#include <stdexcept>

#include "TextUtil.h"

namespace qv {

namespace {

// Bounds for pathological values (a fan-out of references nested many levels
// deep); no script comes near them.
constexpr size_t kMaxSubstitutions = 100000;
constexpr size_t kMaxExpandedLength = 64u << 20;

}  // namespace

size_t TVariableManager::FoldedHash::operator()(std::string_view s) const noexcept {
    // FNV-1a in the width of size_t (32-bit multiplies on the 32-bit engine).
    constexpr bool wide = sizeof(size_t) == 8;
    size_t h = wide ? size_t(14695981039346656037ull) : size_t(2166136261u);
    const size_t prime = wide ? size_t(1099511628211ull) : size_t(16777619u);
    for (char c : s) {
        h ^= static_cast<unsigned char>(AsciiLower(c));
        h *= prime;
    }
    return h;
}

bool TVariableManager::FoldedEqual::operator()(std::string_view a,
                                               std::string_view b) const noexcept {
    return SameTextAscii(a, b);
}

std::unique_lock<std::mutex> TVariableManager::ReadLock() const {
    return LockReads ? std::unique_lock<std::mutex>(Lock) : std::unique_lock<std::mutex>();
}

void TVariableManager::SetValue(std::string_view name, std::string_view value) {
    if (name.empty()) return;
    std::lock_guard<std::mutex> guard(Lock);
    auto it = Table.find(name);
    if (it != Table.end()) {
        it->second.value.assign(value);
    } else {
        it = Table.emplace(std::string(name), Entry{std::string(value), WatchSlotOf(name)}).first;
    }
    if (it->second.watch >= 0) Bump(it->second.watch);
}

void TVariableManager::SetValueCreatingUpper(std::string_view name, std::string_view value, bool write) {
    if (name.empty()) return;
    std::lock_guard<std::mutex> guard(Lock);
    auto it = Table.find(name);
    if (it == Table.end()) {
        it = Table.emplace(AsciiUpperCase(name), Entry{write ? std::string(value) : std::string(), WatchSlotOf(name)})
                 .first;
    } else if (write) {
        it->second.value.assign(value);
    } else {
        return;
    }
    if (it->second.watch >= 0) Bump(it->second.watch);
}

bool TVariableManager::TryGetValue(std::string_view name, std::string& value) const {
    if (name.empty()) return false;
    auto guard = ReadLock();
    auto it = Table.find(name);
    if (it == Table.end()) return false;
    value = it->second.value;
    return true;
}

std::string TVariableManager::GetValue(std::string_view name) const {
    std::string value;
    TryGetValue(name, value);
    return value;
}

bool TVariableManager::Exists(std::string_view name) const {
    if (name.empty()) return false;
    auto guard = ReadLock();
    return Table.find(name) != Table.end();
}

void TVariableManager::Clear() {
    std::lock_guard<std::mutex> guard(Lock);
    Table.clear();
    for (size_t slot = 0; slot < watched_.size(); ++slot) Bump(static_cast<int>(slot));
}

int TVariableManager::WatchSlotOf(std::string_view name) const {
    for (size_t slot = 0; slot < watched_.size(); ++slot)
        if (SameTextAscii(watched_[slot], name)) return static_cast<int>(slot);
    return -1;
}

int TVariableManager::Watch(std::string_view name) {
    std::lock_guard<std::mutex> guard(Lock);
    int slot = WatchSlotOf(name);
    if (slot >= 0) return slot;
    if (watched_.size() == kMaxWatches) throw std::length_error("too many watched variables");
    watched_.emplace_back(name);
    slot = static_cast<int>(watched_.size() - 1);
    if (auto it = Table.find(name); it != Table.end()) it->second.watch = slot;
    return slot;
}

size_t TVariableManager::GetAll(std::vector<std::string>& list) const {
    list.clear();
    auto guard = ReadLock();
    list.reserve(Table.size() * 2);
    for (const auto& kv : Table) {
        list.push_back(kv.first);
        list.push_back(kv.second.value);
    }
    return list.size();
}

std::string TVariableManager::Expand(std::string_view text) const {
    return ExpandWith(text, false);
}

std::string TVariableManager::ExpandQuoted(std::string_view text) const {
    return ExpandWith(text, true);
}

std::string TVariableManager::ExpandWith(std::string_view text, bool quoted) const {
    if (text.find('$') == std::string_view::npos) return std::string(text);
    // One pass while the inserted values hold no "$" (rescanning them would find
    // nothing); the first value that does hands over to the general scan.
    std::string out;
    std::string value;
    size_t p = 0;
    for (;;) {
        const size_t a = text.find('$', p);
        const size_t b = a == std::string_view::npos ? a : text.find('$', a + 1);
        if (b == std::string_view::npos) {
            out.append(text.substr(p));
            return out;
        }
        const std::string_view name = text.substr(a + 1, b - a - 1);
        if (!TryGetValue(name, value)) {  // the closing "$" may open the next reference
            out.append(text.substr(p, b - p));
            p = b;
            continue;
        }
        out.append(text.substr(p, a - p));
        const size_t at = out.size();
        if (quoted) out.push_back('"');
        out.append(value);
        if (quoted) out.push_back('"');
        if (value.find('$') != std::string::npos) {
            const size_t end = out.size();
            out.append(text.substr(b + 1));
            return ExpandRescanning(std::move(out), at, std::string(name), end, quoted);
        }
        p = b + 1;
    }
}

// The general scan: values are rescanned where they were inserted. Starts at p
// in r, where the value of firstKey was just inserted, ending at firstEnd.
std::string TVariableManager::ExpandRescanning(std::string r, size_t p, std::string firstKey,
                                               size_t firstEnd, bool quoted) const {
    // Text inserted for a variable, still ahead of the scan: [start, end) holds
    // the value of key. A reference to key inside it is not expanded again.
    struct Region {
        size_t end;
        std::string key;
    };
    std::vector<Region> regions;
    regions.push_back(Region{firstEnd, std::move(firstKey)});
    size_t substitutions = 1;
    std::string value;
    for (;;) {
        const size_t a = r.find('$', p);
        if (a == std::string::npos) break;
        const size_t b = r.find('$', a + 1);
        if (b == std::string::npos) break;  // a lone "$": nothing more to expand
        std::erase_if(regions, [a](const Region& g) { return g.end <= a; });

        const std::string_view name(r.data() + a + 1, b - a - 1);
        bool inOwnValue = false;
        for (const Region& g : regions) inOwnValue = inOwnValue || SameTextAscii(g.key, name);
        if (inOwnValue || substitutions >= kMaxSubstitutions || r.size() > kMaxExpandedLength ||
            !TryGetValue(name, value)) {
            p = b;
            continue;
        }
        std::string key(name);  // name points into r, which changes now
        if (quoted) value = '"' + value + '"';
        const size_t oldLength = b - a + 1;
        r.replace(a, oldLength, value);
        for (Region& g : regions) {
            if (g.end > b)
                g.end = g.end - oldLength + value.size();
            else
                g.end = a;  // the reference reached past that value's end
        }
        // Only a value with a "$" in it can hold a reference to rescan.
        if (value.find('$') != std::string::npos)
            regions.push_back(Region{a + value.size(), std::move(key)});
        ++substitutions;
        p = a;
    }
    return r;
}

}  // namespace qv
