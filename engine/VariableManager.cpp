#include "VariableManager.h"

#include <stdexcept>
#include <unordered_map>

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

void TVariableManager::SetValueCreatingUpper(std::string_view name, std::string_view value,
                                             bool write) {
    if (name.empty()) return;
    std::lock_guard<std::mutex> guard(Lock);
    auto it = Table.find(name);
    if (it == Table.end()) {
        it = Table
                 .emplace(AsciiUpperCase(name),
                          Entry{write ? std::string(value) : std::string(), WatchSlotOf(name)})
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

// Once per run (the instance data): built for size, [[gnu::cold]].
[[gnu::cold]] size_t TVariableManager::GetAll(std::vector<std::string>& list) const {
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
        if (value.find('$') != std::string::npos) {
            if (quoted) value = '"' + value + '"';
            return ExpandRescanning(std::move(out), std::move(value), std::string(name),
                                    text.substr(b + 1), quoted);
        }
        if (quoted) out.push_back('"');
        out.append(value);
        if (quoted) out.push_back('"');
        p = b + 1;
    }
}

// The general scan, in one pass: the text still to scan is a stack of pieces,
// the unread rest of the value inserted last on top and the unread rest of the
// caller's text at the bottom. Scanning reads through the pieces as if they were
// one text (a reference may begin in a value and end after it), appends what it
// has passed to out, and never looks back: the same result as replacing each
// reference in place and rescanning from it, without moving the text behind it.
// A reference whose opening "$" lies inside the value of a variable is not
// expanded when it names that variable.
std::string TVariableManager::ExpandRescanning(std::string out, std::string firstValue,
                                               std::string firstKey, std::string_view rest,
                                               bool quoted) const {
    struct Piece {
        std::string text;
        size_t pos;
        std::string key;  // the variable whose value this is; empty for the caller's text
    };
    std::vector<Piece> pieces;
    // The variables whose values are on the stack, with their count there.
    std::unordered_map<std::string, size_t, FoldedHash, FoldedEqual> open;
    size_t pending = rest.size() + firstValue.size();  // unread characters on the stack
    pieces.push_back(Piece{std::string(rest), 0, std::string()});
    ++open[firstKey];
    pieces.push_back(Piece{std::move(firstValue), 0, std::move(firstKey)});

    const auto pop = [&] {
        Piece& top = pieces.back();
        pending -= top.text.size() - top.pos;
        if (!top.key.empty()) {
            auto it = open.find(top.key);
            if (--it->second == 0) open.erase(it);
        }
        pieces.pop_back();
    };
    const auto advance = [&](Piece& piece, size_t to) {
        pending -= to - piece.pos;
        piece.pos = to;
    };
    const auto flush = [&] {
        while (!pieces.empty()) {
            const Piece& top = pieces.back();
            out.append(top.text, top.pos);
            pop();
        }
    };

    size_t substitutions = 1;
    std::string name, value;
    for (;;) {
        // The next "$": pieces left behind without one are done.
        while (!pieces.empty()) {
            Piece& top = pieces.back();
            const size_t a = top.text.find('$', top.pos);
            if (a != std::string::npos) {
                out.append(top.text, top.pos, a - top.pos);
                advance(top, a);
                break;
            }
            out.append(top.text, top.pos);
            pop();
        }
        if (pieces.empty()) return out;

        // The "$" that closes it, perhaps in a piece further down.
        name.clear();
        size_t k = pieces.size() - 1;
        size_t from = pieces[k].pos + 1;
        size_t b = std::string::npos;
        for (;;) {
            const std::string& t = pieces[k].text;
            b = t.find('$', from);
            if (b != std::string::npos) {
                name.append(t, from, b - from);
                break;
            }
            name.append(t, from);
            if (k == 0) break;
            from = pieces[--k].pos;
        }
        if (b == std::string::npos) {  // a lone "$": nothing more to expand
            flush();
            return out;
        }

        const bool expand = open.find(name) == open.end() && substitutions < kMaxSubstitutions &&
                            out.size() + pending <= kMaxExpandedLength && TryGetValue(name, value);
        if (!expand) {
            out.push_back('$');
            out.append(name);
        }
        // The pieces that the reference passed through are read up to it.
        while (pieces.size() > k + 1) pop();
        advance(pieces[k], expand ? b + 1 : b);
        if (!expand) continue;  // the closing "$" may open the next reference

        ++substitutions;
        if (quoted) value = '"' + value + '"';
        if (value.find('$') == std::string::npos) {
            out.append(value);  // nothing in it to rescan
        } else {
            pending += value.size();
            ++open[name];
            pieces.push_back(Piece{std::move(value), 0, name});
            value = std::string();
        }
    }
}

}  // namespace qv
