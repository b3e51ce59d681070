#include "VariableManager.h"

#include "TextUtil.h"

namespace qv {

namespace {

// Bounds for pathological values (a fan-out of references nested many levels
// deep); no script comes near them.
constexpr size_t kMaxSubstitutions = 100000;
constexpr size_t kMaxExpandedLength = 64u << 20;

}  // namespace

std::unique_lock<std::mutex> TVariableManager::ReadLock() const {
    return LockReads ? std::unique_lock<std::mutex>(Lock) : std::unique_lock<std::mutex>();
}

void TVariableManager::SetValue(std::string_view name, std::string_view value) {
    if (name.empty()) return;
    std::string key = AsciiLowerCase(name);
    std::lock_guard<std::mutex> guard(Lock);
    auto it = Table.find(key);
    if (it != Table.end()) {
        it->second.value.assign(value);
    } else {
        Table.emplace(std::move(key), Entry{std::string(name), std::string(value)});
    }
}

bool TVariableManager::TryGetValue(std::string_view name, std::string& value) const {
    if (name.empty()) return false;
    const std::string key = AsciiLowerCase(name);
    auto guard = ReadLock();
    auto it = Table.find(key);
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
    const std::string key = AsciiLowerCase(name);
    auto guard = ReadLock();
    return Table.count(key) != 0;
}

void TVariableManager::Clear() {
    std::lock_guard<std::mutex> guard(Lock);
    Table.clear();
}

size_t TVariableManager::GetAll(std::vector<std::string>& list) const {
    list.clear();
    auto guard = ReadLock();
    list.reserve(Table.size() * 2);
    for (const auto& kv : Table) {
        list.push_back(kv.second.name);
        list.push_back(kv.second.value);
    }
    return list.size();
}

std::string TVariableManager::Expand(std::string_view text) const { return ExpandWith(text, false); }

std::string TVariableManager::ExpandQuoted(std::string_view text) const {
    return ExpandWith(text, true);
}

std::string TVariableManager::ExpandWith(std::string_view text, bool quoted) const {
    std::string r(text);
    if (r.find('$') == std::string::npos) return r;

    // Text inserted for a variable, still ahead of the scan: [start, end) holds
    // the value of key. A reference to key inside it is not expanded again.
    struct Region {
        size_t end;
        std::string key;
    };
    std::vector<Region> regions;
    size_t substitutions = 0;
    std::string value;
    size_t p = 0;
    for (;;) {
        const size_t a = r.find('$', p);
        if (a == std::string::npos) break;
        const size_t b = r.find('$', a + 1);
        if (b == std::string::npos) break;  // a lone "$": nothing more to expand
        std::erase_if(regions, [a](const Region& g) { return g.end <= a; });

        const std::string_view name(r.data() + a + 1, b - a - 1);
        const std::string key = AsciiLowerCase(name);
        bool inOwnValue = false;
        for (const Region& g : regions) inOwnValue = inOwnValue || g.key == key;
        if (inOwnValue || substitutions >= kMaxSubstitutions || r.size() > kMaxExpandedLength ||
            !TryGetValue(name, value)) {
            p = b;
            continue;
        }
        if (quoted) value = '"' + value + '"';
        const size_t oldLength = b - a + 1;
        r.replace(a, oldLength, value);
        for (Region& g : regions) {
            if (g.end > b)
                g.end = g.end - oldLength + value.size();
            else
                g.end = a;  // the reference reached past that value's end
        }
        regions.push_back(Region{a + value.size(), key});
        ++substitutions;
        p = a;
    }
    return r;
}

}  // namespace qv
