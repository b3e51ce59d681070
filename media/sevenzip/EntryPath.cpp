/*
 * Checks archive entry names part by part before anything is written. SafeEntryPath splits the
 * name, skips empty and "." parts, and hands every other part to CheckPart. Rejection is always a
 * thrown UnsafePath, never a returned flag.
 */
#include "EntryPath.h"

#include "ArchiveError.h"

namespace qv::sevenzip {
namespace {

[[noreturn]] void Unsafe() {
    Fail(ErrorKind::UnsafePath, "entry path leaves the target folder");
}

char16_t Upper(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool IsDeviceName(std::u16string_view part) {
    // The device part is the name before the first dot, without trailing blanks.
    std::u16string base;
    for (char16_t c : part) {
        if (c == u'.') break;
        base.push_back(Upper(c));
    }
    while (!base.empty() && base.back() == u' ') base.pop_back();
    static const char16_t* const kNames[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
    for (const char16_t* n : kNames)
        if (base == n) return true;
    // COM and LPT count as devices only with a single trailing digit or a superscript one, two or
    // three, so "com1.txt" fails while "COM10" passes.
    if (base.size() == 4 && (base.compare(0, 3, u"COM") == 0 || base.compare(0, 3, u"LPT") == 0)) {
        char16_t d = base[3];
        return (d >= u'0' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
    }
    return false;
}

void CheckPart(std::u16string_view part) {
    if (part == u"..") Unsafe();
    for (char16_t c : part)
        if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|')
            Unsafe();
    // part is not empty here because SafeEntryPath skips empty parts, so back() is defined.
    if (part.back() == u'.' || part.back() == u' ') Unsafe();
    if (IsDeviceName(part)) Unsafe();
}

}  // namespace

std::vector<std::u16string> SafeEntryPath(std::u16string_view name) {
    // A leading separator marks an absolute or UNC path; a drive form such as "C:x" is caught
    // later by the ':' check.
    if (name.empty() || name[0] == u'/' || name[0] == u'\\') Unsafe();
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos) end = name.size();
        std::u16string_view part = name.substr(start, end - start);
        if (!part.empty() && part != u".") {
            CheckPart(part);
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    if (parts.empty()) Unsafe();
    return parts;
}

}  // namespace qv::sevenzip
