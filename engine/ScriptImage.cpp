/*
 * Turns the line-based script image into a TScriptImage. One SectionReader cursor walks the lines
 * once, and LoadScriptImage reads sections 1 to 27 in fixed order, each a run of lines closed by
 * "$", a single line, or a number. It then checks that the per-command sections match the command
 * count and indexes each command's parameter block. The other functions look things up in a loaded
 * image, convert passwords to and from their stored form, and write an engine stub followed by an
 * image.
 */
#include "ScriptImage.h"

#include <cstdio>

#include "CommandTable.h"
#include "TextUtil.h"
#include "WholeFile.h"

namespace qv {

namespace {

const char* const kSectionNames[kScriptImageSections] = {
    "command names",
    "command identifiers",
    "parameter blocks",
    "command flags",
    "product code",
    "product title",
    "plug-in commands",
    "publisher",
    "contact",
    "help link",
    "update information URL",
    "comments",
    "display version",
    "media block passwords",
    "command media blocks",
    "build kind",
    "component sizes",
    "revision code",
    "media block files",
    "ask language",
    "default language",
    "command headers",
    "compiler variables",
    "code page",
    "source references",
    "native progress total",
    "native file manifest",
};

// Compiler-variable expansion repeats while the text keeps changing; a
// definition that refers to itself would never settle, so passes are bounded.
constexpr int kMaxCompilerVariablePasses = 64;

std::string FormatSectionError(int section, size_t line, const std::string& what) {
    return "Damaged script image: section " + std::to_string(section) + " (" +
           ScriptImageSectionName(section) + "), line " + std::to_string(line) + ": " + what;
}

// A single cursor over all lines; Begin only records the section and where it started, for error
// messages, and does not move the cursor.
class SectionReader {
  public:
    explicit SectionReader(std::string_view bytes) : lines_(SplitLines(bytes)) {}

    void Begin(int section) {
        section_ = section;
        start_ = pos_;
    }

    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (;;) {
            if (pos_ >= lines_.size())
                throw EScriptImage(section_, start_ + 1,
                                   "the section that starts here is not closed by a \"$\" line "
                                   "before the end of the image");
            std::string& line = lines_[pos_++];
            // The "$" line closes the section and is not part of it, which is why a parameter that
            // is literally "$" needs a placeholder.
            if (line == "$") return out;
            out.push_back(std::move(line));
        }
    }

    std::string Line() {
        if (pos_ >= lines_.size()) Fail("the image ends before this section");
        return std::move(lines_[pos_++]);
    }

    // A decimal number with leading blanks allowed; the rest of the line is skipped.
    int64_t Number(int64_t min, int64_t max) {
        std::string line = Line();
        size_t i = line.find_first_not_of(" \t");
        // E.g. "  -42 kB" reads "-42" and skips " kB".
        if (i == std::string::npos) i = line.size();
        size_t end = i;
        if (end < line.size() && (line[end] == '+' || line[end] == '-')) ++end;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        auto v = ParseInt64(std::string_view(line).substr(i, end - i));
        if (!v || *v < min || *v > max) {
            // Stepping back makes Fail report the number of the offending line rather than the one
            // after it.
            --pos_;
            Fail("\"" + line + "\" is not a valid number");
        }
        return *v;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        // Line numbers are one-based; at the end of the image the line after the last is named.
        throw EScriptImage(section_, pos_ < lines_.size() ? pos_ + 1 : lines_.size() + 1, what);
    }

    size_t Position() const { return pos_; }

  private:
    std::vector<std::string> lines_;
    size_t pos_ = 0;
    size_t start_ = 0;
    int section_ = 0;
};

LocaleSameTextFn g_localeSameText = nullptr;

int HexDigit(char c) {
    // Any other character counts as 0, so a damaged password decodes to wrong bytes instead of
    // failing.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

EScriptImage::EScriptImage(int section, size_t line, const std::string& what)
    : std::runtime_error(FormatSectionError(section, line, what)), section_(section), line_(line) {}

ECommandHeader::ECommandHeader()
    : std::runtime_error("Unable to obtain command headers. Please rebuild your project.") {}

const char* ScriptImageSectionName(int n) {
    // Sections are numbered from 1; a number outside the table gives "?" so an error message can
    // always be formed.
    return (n >= 1 && n <= kScriptImageSections) ? kSectionNames[n - 1] : "?";
}

TScriptImage LoadScriptImage(std::string_view bytes) {
    SectionReader r(bytes);
    TScriptImage img;
    // Each helper calls Begin first, so an error while reading names that section and its first
    // line.
    auto lines = [&](int n) {
        r.Begin(n);
        return r.Lines();
    };
    auto line = [&](int n) {
        r.Begin(n);
        return r.Line();
    };
    auto number = [&](int n, int64_t min, int64_t max) {
        r.Begin(n);
        return r.Number(min, max);
    };
    const int64_t i32min = INT32_MIN, i32max = INT32_MAX;

    img.CommandNames.Assign(lines(1));
    // Positions are taken before sections 2, 4, 15 and 25 are read, so the count check below can
    // point at each one's first line.
    const size_t sizeStart2 = r.Position();
    img.CommandIds.Assign(lines(2));
    std::vector<std::string> params = lines(3);
    // Both placeholders, A-Z in any case, become a single "$"; a raw "$" line would have closed
    // the section early.
    for (auto& p : params)
        if (SameTextAscii(p, "$WILD_DOLLAR$")) p.assign(1, '$');
    for (auto& p : params)
        if (SameTextAscii(p, "$DOLLAR$")) p.assign(1, '$');
    img.Parameters.Assign(std::move(params));
    const size_t sizeStart4 = r.Position();
    img.CommandFlags.Assign(lines(4));
    img.ProductCode = line(5);
    img.ProductTitle = line(6);
    img.PluginCommands = lines(7);
    img.Publisher = line(8);
    img.Contact = line(9);
    img.HelpLink = line(10);
    img.UpdateInfoUrl = line(11);
    img.Comments = line(12);
    img.DisplayVersion = line(13);
    img.MediaBlockPasswords = lines(14);
    const size_t sizeStart15 = r.Position();
    img.CommandMediaBlocks.Assign(lines(15));
    img.BuildKind = static_cast<int32_t>(number(16, i32min, i32max));
    img.ComponentSizes = lines(17);
    img.RevisionCode = line(18);
    img.MediaBlockFiles = lines(19);
    // Only the exact upper-case text "TRUE" counts; any other line, "true" included, is false.
    img.AskLanguage = line(20) == "TRUE";
    img.DefaultLanguage = line(21);
    img.CommandHeaders.Assign(lines(22));
    img.CompilerVariables.Assign(lines(23));
    img.CodePage = static_cast<int32_t>(number(24, i32min, i32max));
    const size_t sizeStart25 = r.Position();
    img.SourceRefs.Assign(lines(25));
    img.NativeProgressTotal = number(26, INT64_MIN, INT64_MAX);
    img.NativeFileManifest = lines(27);
    img.ScriptTitle = img.ProductTitle;

    const size_t count = img.CommandNames.size();
    const struct {
        int section;
        size_t size;
        size_t startLine;
    } perCommand[] = {
        {2, img.CommandIds.size(), sizeStart2},
        {4, img.CommandFlags.size(), sizeStart4},
        {15, img.CommandMediaBlocks.size(), sizeStart15},
        {25, img.SourceRefs.size(), sizeStart25},
    };
    // Sections 2, 4, 15 and 25 hold one line per command; e.g. 3 command names and 2 identifier
    // lines fail, naming section 2 with "has 2 lines".
    for (const auto& s : perCommand) {
        if (s.size != count) {
            throw EScriptImage(s.section, s.startLine + 1,
                               "has " + std::to_string(s.size) + " lines, but the image has " +
                                   std::to_string(count) + " commands");
        }
    }
    IndexParameterBlocks(img);
    return img;
}

void IndexParameterBlocks(TScriptImage& image) {
    // Each entry is the position of the line in Parameters equal, A-Z in any case, to the
    // command's identifier, or npos; with duplicates the last one is used.
    image.ParameterBlocks.resize(image.CommandIds.size());
    for (size_t i = 0; i < image.CommandIds.size(); ++i)
        image.ParameterBlocks[i] = image.Parameters.IndexOf(image.CommandIds[i]);
}

const std::string& GetParameterSlow(const TScriptImage& image, size_t i, size_t k) {
    // A function-local static, so the returned reference stays valid after the call.
    static const std::string kEmpty;
    if (i >= image.CommandIds.size()) return kEmpty;
    // k 0 is the identifier itself; from k = 1 the count runs over the lines after the identifier
    // line, e.g. Parameters "c7", "x", "y" with identifier "c7" and k = 2 give "y".
    if (k == 0) return image.CommandIds[i];
    // Also works before IndexParameterBlocks has run, by looking the identifier up directly.
    const long p = i < image.ParameterBlocks.size() ? image.ParameterBlocks[i]
                                                    : image.Parameters.IndexOf(image.CommandIds[i]);
    if (p < 0) return kEmpty;
    const size_t at = static_cast<size_t>(p) + k;
    return at < image.Parameters.size() ? image.Parameters[at] : kEmpty;
}

std::string ExpandCompilerVariables(const TScriptImage& image, std::string_view text) {
    std::string current(text);
    const auto& vars = image.CompilerVariables;
    for (int pass = 0; pass < kMaxCompilerVariablePasses; ++pass) {
        if (current.find('#') == std::string::npos) break;
        std::string next = current;
        // CompilerVariables alternates name and value lines; a trailing name without a value is
        // ignored, and each name is replaced where it appears as "#name#".
        for (size_t n = 0; n + 1 < vars.size(); n += 2) {
            std::string token(1, '#');
            token.append(vars[n]).push_back('#');
            next = ReplaceAllTextAscii(next, token, vars[n + 1]);
        }
        const bool changed = next != current;
        current = std::move(next);
        // Passes repeat so a value holding another token expands too: with A = "#B#x" and B = "y",
        // "#A#" becomes "yx" in one pass when A is listed first, and in two when B is.
        if (!changed || current.find('#') == std::string::npos) break;
    }
    return current;
}

std::string GetCommandHeader(const TScriptImage& image, size_t i, bool nativeEngine, bool quiet) {
    if (nativeEngine) {
        const TCommandInfo* row =
            i < image.CommandNames.size() ? FindCommand(image.CommandNames[i]) : nullptr;
        // For the native engine only commands whose table row has kNeedsHeader get a header; any
        // other command, or an index past the names, gets an empty one.
        if (!row || !row->Has(kNeedsHeader)) return std::string();
    }
    const long p = image.CommandHeaders.IndexOf(std::to_string(i));
    // The header is the line just before the line holding the command's decimal index, so an index
    // found on the very first line counts as missing.
    if (p >= 1) return image.CommandHeaders[static_cast<size_t>(p) - 1];
    if (!quiet) throw ECommandHeader();
    return std::string();
}

SourceReference GetSourceReference(const TScriptImage& image, size_t i) {
    SourceReference ref;
    if (i >= image.SourceRefs.size()) return ref;
    const std::string& text = image.SourceRefs[i];
    const size_t star = text.find('*');
    if (star == std::string::npos) return ref;
    std::string path = text.substr(0, star);
    const size_t slash = path.find_last_of("\\/:");
    // The folder, up to the last backslash, slash or colon, and the last extension are cut off;
    // e.g. "C:\src\setup.txt*41" gives "setup".
    if (slash != std::string::npos) path.erase(0, slash + 1);
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.erase(dot);
    ref.fileName = path;
    auto line = ParseInt32(std::string_view(text).substr(star + 1));
    // The stored line is zero-based, so 41 gives 42; an unreadable number or INT32_MAX gives 1,
    // which also keeps the +1 from overflowing.
    ref.line = (line && *line < INT32_MAX) ? *line + 1 : 1;
    return ref;
}

void SetLocaleSameText(LocaleSameTextFn fn) {
    g_localeSameText = fn;
}

bool LocaleSameText(std::string_view a, std::string_view b) {
    return g_localeSameText ? g_localeSameText(a, b) : SameTextAscii(a, b);
}

int64_t GetComponentSize(const TScriptImage& image, std::string_view name) {
    const auto& sizes = image.ComponentSizes;
    for (size_t n = 0; n < sizes.size(); ++n) {
        // The list is scanned line by line; the value is the line after the matching name, and a
        // match on the last line, an unreadable value or no match at all gives 0.
        if (!LocaleSameText(sizes[n], name)) continue;
        if (n + 1 >= sizes.size()) return 0;
        auto v = ParseInt64(sizes[n + 1]);
        return v ? *v : 0;
    }
    return 0;
}

std::string GetMediaBlockPassword(const TScriptImage& image, std::string_view block) {
    const auto& pw = image.MediaBlockPasswords;
    // The block's own entry is searched first, then the "offline" entry; the first match in each
    // search wins, and when neither is found the password is empty.
    for (std::string_view wanted : {block, std::string_view("offline")}) {
        for (size_t n = 0; n + 1 < pw.size(); n += 2)
            if (SameTextAscii(pw[n], wanted)) return UnscramblePassword(pw[n + 1]);
    }
    return std::string();
}

std::string UnscramblePassword(std::string_view scrambled) {
    std::string plain(scrambled);
    for (size_t p = 0; p < plain.size(); ++p)
        plain[p] = static_cast<char>(static_cast<unsigned char>(plain[p]) ^ (p % 256));
    std::string out;
    for (size_t p = 0; p + 1 < plain.size(); p += 2)
        out.push_back(static_cast<char>(HexDigit(plain[p + 1]) * 16 + HexDigit(plain[p])));
    return out;
}

std::optional<std::string> ScramblePassword(std::string_view password) {
    static const char kUpper[] = "0123456789ABCDEF";
    static const char kLower[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : password) {
        // Low nibble first, matching UnscramblePassword.
        for (int digit : {c & 0x0F, c >> 4}) {
            const size_t p = out.size();
            const auto scramble = [p](char h) {
                return static_cast<char>(static_cast<unsigned char>(h) ^ (p % 256));
            };
            // Letters have two spellings: take one that does not turn into a line break.
            char s = scramble(kUpper[digit]);
            if (s == '\r' || s == '\n') s = scramble(kLower[digit]);
            // Digits 0-9 have no second spelling; e.g. digit 0 at output position 58 becomes 0x30
            // XOR 58 = 10, a line feed, so the password cannot be stored.
            if (s == '\r' || s == '\n') return std::nullopt;
            out.push_back(s);
        }
    }
    return out;
}

bool AttachScriptImage(const std::string& enginePath, uint64_t stubSize,
                       const std::string& imagePath) {
    const std::string nox = imagePath + kSavedImageSuffix;
    // A saved bare image means an earlier run was cut short and F is still the
    // runnable form: the saved copy is the image, and it stays where it is.
    std::optional<std::string> image = ReadWholeFile(nox);
    const bool saved = image.has_value();
    if (!saved) image = ReadWholeFile(imagePath);
    std::optional<std::string> stub = ReadWholeFile(enginePath);
    // Only the first stubSize bytes of the engine file are kept, and the image is written after
    // them into a ".to" file, so the file at imagePath stays untouched until the renames below.
    if (!stub || !image || stub->size() < stubSize) return false;
    stub->resize(static_cast<size_t>(stubSize));
    const std::string to = imagePath + ".to";
    if (!WriteWholeFile(to, *stub, *image)) return false;
    // With a saved copy the current file is only removed, since the saved copy already holds the
    // image; otherwise the image moves to the saved name and stays there after success.
    if (saved) {
        std::remove(imagePath.c_str());
    } else if (std::rename(imagePath.c_str(), nox.c_str()) != 0) {
        return false;
    }
    if (std::rename(to.c_str(), imagePath.c_str()) == 0) return true;
    // F is gone but not rebuilt: the bare image goes back under its own name.
    if (!saved) std::rename(nox.c_str(), imagePath.c_str());
    return false;
}

}  // namespace qv
