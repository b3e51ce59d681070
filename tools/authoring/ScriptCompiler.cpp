/*
 * Turns setup script source into a script image in one pass over its lines, followed by a
 * finishing step. The Compiler routes each line, by its current [section], into the image's lists,
 * the translation sections or pending command records. "@" directives wait in pending fields until
 * the next command takes them. Finish runs after every line is read: it checks parameter counts
 * and derives each command's id and header. The free functions map compiled command indexes back
 * to source lines through the image's source references, for engine validation and warnings.
 */
#include "ScriptCompiler.h"

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "BlockCompiler.h"
#include "CommandTable.h"
#include "NearestName.h"
#include "ScriptLint.h"
#include "TextUtil.h"
#include "ToolError.h"

namespace qv {

namespace {

// FNV-1a over the bytes of the text, starting from the given seed. DerivedGuid calls it with the
// standard 64-bit offset basis and then with a seed made from that result. Header calls it with
// the 32-bit basis and keeps the low 32 bits.
uint64_t Fnv1a(std::string_view text, uint64_t seed) {
    uint64_t h = seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string Trim(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

// One [Script] command as read, before Finish checks its name and parameter count. A "//" before
// the name sets disabled, and mediaBlock, component and files come from the directives above it.
struct SourceCommand {
    std::string name;
    std::vector<std::string> params;
    bool disabled = false;
    std::string mediaBlock;
    std::string component;  // "@component": its shipped files count in that size
    std::vector<ShippedFiles> files;  // "@files" lines, their header not yet known
    size_t line = 0;                  // 0-based
};

class Compiler {
  public:
    Compiler(std::string_view source, const std::string& path) : path_(path) {
        lines_ = SplitLines(source);
    }

    // Finish must come after the whole read, because [Setup] keys and [Plugins] names listed below
    // the script still have to count. The result is moved out, so Run works once per Compiler.
    CompileResult Run() {
        for (line_ = 0; line_ < lines_.size(); ++line_) ReadLine(lines_[line_]);
        Finish();
        result_.errors = std::move(errors_);
        return std::move(result_);
    }

  private:
    void Error(size_t line, const std::string& message) {
        errors_.push_back(FormatLocated(path_, line + 1, message));
    }
    void Error(const std::string& message) { Error(line_, message); }

    void ReadLine(const std::string& raw) {
        const std::string text = Trim(raw);
        // Blank lines and ";" comments leave continuable_ alone, so a "|" continuation may still
        // follow them.
        if (text.empty() || text[0] == ';') return;
        if (text.front() == '[' && text.back() == ']') {
            // Section names are compared in lower case, so [SETUP] and [Setup] are the same. A
            // translation heading is stored here too, and it is recognized before the known-name
            // check.
            section_ = AsciiLowerCase(Trim(std::string_view(text).substr(1, text.size() - 2)));
            if (TranslationHeading(text)) return;
            static const std::set<std::string> known = {
                "setup",          "plugins",    "compilervariables", "componentsizes",
                "mediapasswords", "mediafiles", "nativemanifest",    "script"};
            if (!known.count(section_)) Error("unknown section [" + CutForMessage(section_) + "]");
            return;
        }
        if (section_.empty()) return Error("text before the first [section]");
        if (section_ == "setup") return SetupLine(text);
        if (section_ == "plugins") {
            if (Storable(text)) result_.image.PluginCommands.push_back(text);
            return;
        }
        if (section_ == "nativemanifest") {
            if (Storable(text)) result_.image.NativeFileManifest.push_back(text);
            return;
        }
        if (section_ == "mediafiles") return MediaFileLine(text);
        if (section_ == "script") return ScriptLine(text);
        if (translationSection_) return TranslationLine(text);
        std::string name, value;
        // Lines of the three remaining sections, and of an unknown section, must be NAME = value.
        if (!SplitAssignment(text, name, value)) return;
        if (section_ == "compilervariables") return CompilerVariable(name, value);
        if (section_ == "componentsizes") return ComponentSize(name, value);
        if (section_ == "mediapasswords") return MediaPassword(name, value);
    }

    // The image ends its lists with a line that is "$" alone, so no list item
    // may be one. (A command parameter "$" is stored in its own escaped form.)
    bool Storable(const std::string& value) {
        if (value != "$") return true;
        Error("\"$\" alone cannot be stored in [" + section_ + "]");
        return false;
    }

    bool SplitAssignment(const std::string& text, std::string& name, std::string& value) {
        // Only the first "=" splits, so "Title = a = b" gives the value "a = b". One pair of
        // enclosing quotes is dropped with no unescaping, and an empty value is allowed.
        const size_t eq = text.find('=');
        if (eq == std::string::npos) {
            Error("expected NAME = value");
            return false;
        }
        name = Trim(std::string_view(text).substr(0, eq));
        value = Trim(std::string_view(text).substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (name.empty()) Error("a name is missing before \"=\"");
        return !name.empty();
    }

    // "[Translation LANGUAGE]" and "[Messages LANGUAGE]" open a section of
    // translated texts or engine messages for the language.
    bool TranslationHeading(const std::string& text) {
        // Cleared first, so any later heading ends the current translation section.
        translationSection_ = nullptr;
        const std::string inside = Trim(std::string_view(text).substr(1, text.size() - 2));
        const size_t blank = inside.find_first_of(" \t");
        // With no blank, substr(0, npos) takes the whole heading. For "[Messages]" this gives an
        // empty language and an error.
        const std::string word = AsciiLowerCase(inside.substr(0, blank));
        if (word != "translation" && word != "messages") return false;
        auto& sections = word == "translation" ? result_.translations.translations
                                               : result_.translations.messages;
        TTranslationSection section;
        section.language = blank == std::string::npos ? "" : Trim(inside.substr(blank));
        section.line = line_;
        if (section.language.empty()) Error("[" + inside + "] must name a language");
        sections.push_back(std::move(section));
        // The pointer is taken from back() after the push_back that may move the vector's
        // elements, and each heading resets it before the next push.
        translationSection_ = &sections.back();
        messagesSection_ = word == "messages";
        return true;
    }

    void TranslationLine(const std::string& text) {
        TTranslationLine entry;
        entry.line = line_;
        // Message lines are slot = value pairs. Other lines give the script text and its
        // translation, or "@dialog" with three parts. A malformed line is reported and dropped.
        if (messagesSection_) {
            std::string slot, value;
            if (!SplitAssignment(text, slot, value)) return;
            entry.parts = {slot, value};
        } else if (AsciiLowerCase(text.substr(0, 8)) == "@dialog ") {
            entry.dialog = true;
            if (!SplitParameters(std::string_view(text).substr(8), entry.parts) ||
                entry.parts.size() != 3)
                return Error("expected: @dialog dialog | control | text");
        } else if (!SplitParameters(text, entry.parts) || entry.parts.size() != 2) {
            return Error("expected: text as written in the script | its translation");
        }
        translationSection_->lines.push_back(std::move(entry));
    }

    void SetupLine(const std::string& text) {
        std::string key, value;
        if (!SplitAssignment(text, key, value)) return;
        TScriptImage& img = result_.image;
        const std::map<std::string, std::string*> texts = {
            {"producttitle", &img.ProductTitle},
            {"publisher", &img.Publisher},
            {"contact", &img.Contact},
            {"helplink", &img.HelpLink},
            {"updateinfourl", &img.UpdateInfoUrl},
            {"comments", &img.Comments},
            {"displayversion", &img.DisplayVersion},
            {"defaultlanguage", &img.DefaultLanguage}};
        const std::string k = AsciiLowerCase(key);
        // Keys ignore case and may appear once. The key is recorded before its value is checked,
        // so a second occurrence is refused even when the first was rejected.
        if (!setupKeys_.insert(k).second) return Error(CutForMessage(key) + " is set twice");
        if (auto it = texts.find(k); it != texts.end()) {
            *it->second = value;
        } else if (k == "productcode" || k == "revisioncode") {
            // Codes are stored upper-cased, so the case used in the source does not change the ids
            // derived from ProductCode.
            if (!IsGuid(value)) return Error(key + " must be a GUID in braces, such as {0F3A...}");
            (k == "productcode" ? img.ProductCode : img.RevisionCode) = AsciiUpperCase(value);
        } else if (k == "buildkind" || k == "codepage") {
            auto v = ParseInt32(value);
            if (!v) return Error(key + " must be a whole number");
            (k == "buildkind" ? img.BuildKind : img.CodePage) = *v;
        } else if (k == "nativeprogresstotal") {
            auto v = ParseInt64(value);
            if (!v) return Error(key + " must be a whole number");
            img.NativeProgressTotal = *v;
        } else if (k == "asklanguage") {
            if (value != "TRUE" && value != "FALSE")
                return Error("AskLanguage must be TRUE or FALSE");
            img.AskLanguage = value == "TRUE";
        } else {
            Error("unknown setting " + CutForMessage(key));
        }
    }

    // Name and value are both checked before either is added, so CompilerVariables stays a list of
    // name, value pairs.
    void CompilerVariable(const std::string& name, const std::string& value) {
        if (name.find('#') != std::string::npos)
            return Error("a compiler variable name cannot contain \"#\"");
        if (!Storable(name) || !Storable(value)) return;
        result_.image.CompilerVariables.Add(name);
        result_.image.CompilerVariables.Add(value);
    }

    void ComponentSize(const std::string& name, const std::string& value) {
        if (!Storable(name)) return;
        // The size is checked as a number but stored as written, after the upper-cased name.
        if (!ParseInt64(value))
            return Error("the size of " + CutForMessage(name) + " must be a whole number of bytes");
        // The section holds the names in upper case; the engine's look-ups ignore case.
        result_.image.ComponentSizes.push_back(AsciiUpperCase(name));
        result_.image.ComponentSizes.push_back(value);
    }

    void MediaPassword(const std::string& block, const std::string& password) {
        if (!Storable(block)) return;
        // An empty result means the password is too long. Otherwise the block and the scrambled
        // password are added as a pair.
        auto scrambled = ScramblePassword(password);
        if (!scrambled)
            return Error("the password of " + CutForMessage(block) + " is too long to be stored");
        result_.image.MediaBlockPasswords.push_back(block);
        result_.image.MediaBlockPasswords.push_back(*scrambled);
    }

    void MediaFileLine(const std::string& text) {
        std::vector<std::string> parts;
        if (!SplitParameters(text, parts) || parts.size() != 3)
            return Error("expected: block | path in archive | destination folder");
        // All three parts are checked before any is added, so MediaBlockFiles stays in triples of
        // block, archive path and folder.
        for (const auto& p : parts)
            if (!Storable(p)) return;
        for (auto& p : parts) result_.image.MediaBlockFiles.push_back(p);
    }

    // A quoted parameter at p: "..." with "" for a quote, closed and followed only by
    // blanks before the next "|" or the end. On success p moves past it.
    static bool QuotedParameter(std::string_view text, size_t& p, std::string& item) {
        // Example: at the quote of "a""b" | c, the item is a"b and p stops at the "|". An unclosed
        // quote, or text other than blanks after the closing quote, returns false and leaves p
        // unchanged.
        size_t q = p + 1;
        std::string value;
        while (q < text.size()) {
            if (text[q] != '"') {
                value.push_back(text[q++]);
                continue;
            }
            if (q + 1 < text.size() && text[q + 1] == '"') {
                value.push_back('"');
                q += 2;
                continue;
            }
            ++q;
            while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
            if (q < text.size() && text[q] != '|') return false;
            item = std::move(value);
            p = q;
            return true;
        }
        return false;
    }

    // Splits "a | b | "c|d"" into parameters. A parameter that starts with a quote
    // but is not one whole quoted value ("a" = "b") is taken as written.
    bool SplitParameters(std::string_view text, std::vector<std::string>& out) {
        // Appends to out without clearing it, which continuation lines rely on. Example: a | "c|d"
        // | gives a, c|d and an empty last parameter, and empty text gives one empty parameter. It
        // always returns true.
        size_t p = 0;
        for (;;) {
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
            std::string item;
            // The fallback takes everything up to the next "|", trimmed, including an opening
            // quote that did not form a whole quoted value.
            if (p >= text.size() || text[p] != '"' || !QuotedParameter(text, p, item)) {
                const size_t bar = text.find('|', p);
                item = Trim(text.substr(
                    p, bar == std::string_view::npos ? std::string_view::npos : bar - p));
                p = bar == std::string_view::npos ? text.size() : bar;
            }
            out.push_back(std::move(item));
            if (p >= text.size()) return true;
            ++p;  // the "|"
        }
    }

    void ScriptLine(const std::string& text) {
        if (text[0] == '|') {  // continuation: more parameters for the command above
            // continuable_ is false after a directive or a rejected command, so "|" lines attach
            // only to the command just read.
            if (commands_.empty() || !continuable_)
                return Error("a \"|\" line must follow a command");
            SplitParameters(std::string_view(text).substr(1), commands_.back().params);
            return;
        }
        continuable_ = false;
        if (text[0] == '@') {
            const std::string directive = Trim(std::string_view(text).substr(1));
            // Directive words ignore case and need a following blank. A repeated "@media" or
            // "@component" replaces the pending value, while "@files" lines accumulate.
            if (AsciiLowerCase(directive.substr(0, 6)) == "media ") {
                pendingMedia_ = Trim(std::string_view(directive).substr(6));
                if (!Storable(pendingMedia_)) pendingMedia_.clear();
                return;
            }
            if (AsciiLowerCase(directive.substr(0, 10)) == "component ") {
                pendingComponent_ = Trim(std::string_view(directive).substr(10));
                if (!Storable(pendingComponent_)) pendingComponent_.clear();
                return;
            }
            if (AsciiLowerCase(directive.substr(0, 6)) == "files ") {
                // "@files PATH [=> SUBFOLDER]": shipped with the next payload command.
                const std::string target = directive.substr(6);
                const size_t arrow = target.find("=>");
                const std::string path = Trim(std::string_view(target).substr(0, arrow));
                const std::string sub = arrow == std::string::npos
                                            ? ""
                                            : Trim(std::string_view(target).substr(arrow + 2));
                if (path.empty()) return Error("\"@files\" names no file or folder");
                // The header stays empty until Finish gives the command one. The line is stored
                // counting from 1, for messages.
                pendingFiles_.push_back({std::string(), path, sub, line_ + 1, std::string()});
                return;
            }
            return Error("unknown directive " + CutForMessage(text));
        }
        SourceCommand c;
        c.line = line_;
        std::string_view rest = text;
        if (rest.substr(0, 2) == "//") {
            c.disabled = true;
            rest = rest.substr(2);
        }
        const size_t colon = rest.find(':');
        c.name = Trim(rest.substr(0, colon));
        if (c.name.empty()) return Error("a command name is missing");
        if (colon != std::string_view::npos) {
            std::string_view params = rest.substr(colon + 1);
            // A blank parameter part gives no parameters rather than one empty one.
            if (!Trim(params).empty()) SplitParameters(params, c.params);
        }
        c.mediaBlock = std::move(pendingMedia_);
        // Cleared after the move because a moved-from string has no guaranteed value.
        pendingMedia_.clear();
        // Whether the command can take them is known once its name is checked.
        c.files = std::move(pendingFiles_);
        pendingFiles_.clear();
        c.component = std::move(pendingComponent_);
        pendingComponent_.clear();
        commands_.push_back(std::move(c));
        continuable_ = true;
    }

    // A name that is neither a command nor a listed plug-in command, with the
    // nearest name it may have been meant as.
    std::string UnknownCommand(const std::string& name) {
        // Candidates are the built-in names and the listed plug-in commands. When no name is near,
        // the message points the user at [Plugins].
        std::vector<std::string_view> known;
        for (const auto& row : Commands()) known.push_back(row.name);
        for (const auto& plugin : result_.image.PluginCommands) known.push_back(plugin);
        const std::string nearest = NearestName(name, known);
        return "unknown command \"" + CutForMessage(name) + "\"" +
               (nearest.empty() ? " (a plug-in command must be listed under [Plugins])"
                                : " (did you mean \"" + nearest + "\"?)");
    }

    int ParameterCount(const SourceCommand& c) {
        // Plug-in names are matched first, ignoring case, so a listed plug-in takes a built-in
        // name's place. A plug-in keeps every given parameter but gets at least
        // kPluginParameterCount.
        for (const auto& plugin : result_.image.PluginCommands)
            if (SameTextAscii(plugin, c.name)) {
                if (!c.files.empty() || !c.component.empty()) return NotInstallingFiles(c);
                return std::max<int>(kPluginParameterCount, static_cast<int>(c.params.size()));
            }
        const TCommandInfo* row = FindCommand(c.name);
        if (!row) {
            Error(c.line, UnknownCommand(c.name));
            return -1;
        }
        // Only commands marked kNeedsHeader may carry "@files" or "@component".
        if ((!c.files.empty() || !c.component.empty()) && !row->Has(kNeedsHeader))
            return NotInstallingFiles(c);
        // Fewer parameters than the command takes are allowed, and Finish pads them with empty
        // strings. A result of -1 drops the command from the image.
        if (static_cast<int>(c.params.size()) > row->ParameterCount()) {
            Error(c.line, "\"" + CutForMessage(c.name) + "\" takes " +
                              std::to_string(row->ParameterCount()) + " parameters, but " +
                              std::to_string(c.params.size()) + " are given");
            return -1;
        }
        return row->ParameterCount();
    }

    int NotInstallingFiles(const SourceCommand& c) {
        Error(c.line, std::string(c.files.empty() ? "\"@component\"" : "\"@files\"") +
                          " must stand before a command that installs files");
        return -1;
    }

    void Finish() {
        TScriptImage& img = result_.image;
        // Missing codes and settings get defaults here. RevisionCode is derived from ProductCode,
        // so it stays the same across builds of the same source.
        if (img.ProductCode.empty()) Error(0, "the [Setup] section must set ProductCode");
        if (img.RevisionCode.empty()) img.RevisionCode = DerivedGuid(img.ProductCode + "/revision");
        if (!setupKeys_.count("buildkind")) img.BuildKind = 1;
        if (!setupKeys_.count("codepage")) img.CodePage = 1252;
        if (!setupKeys_.count("defaultlanguage")) img.DefaultLanguage = "English";
        result_.nativeProgressTotalGiven = setupKeys_.count("nativeprogresstotal") != 0;

        std::set<std::string> ids, headers;
        for (size_t i = 0; i < commands_.size(); ++i) {
            SourceCommand& c = commands_[i];
            // Rejected commands are skipped, but i still counts them, so ids and the index
            // recorded with each header follow the source command order.
            const int count = ParameterCount(c);
            if (count < 0) continue;
            c.params.resize(static_cast<size_t>(count));
            // Example: command 0 of product {X} is seeded from "{X}/0". On a collision, the id
            // itself plus a counter is rehashed until the set accepts one.
            std::string id = DerivedGuid(img.ProductCode + "/" + std::to_string(i));
            for (int salt = 0; !ids.insert(id).second; ++salt)
                id = DerivedGuid(id + std::to_string(salt));
            img.CommandNames.Add(c.name);
            img.CommandIds.Add(id);
            img.CommandFlags.Add(c.disabled ? "C" : "");
            img.CommandMediaBlocks.Add(c.mediaBlock);
            // The source reference is the path, "*" and the 0-based line. SourceLineOf splits at
            // the last "*".
            img.SourceRefs.Add(path_ + "*" + std::to_string(c.line));
            if (!c.params.empty()) {
                // Parameters holds the id followed by the parameters, and only for commands that
                // have any.
                img.Parameters.Add(id);
                for (auto& p : c.params) img.Parameters.Add(std::move(p));
            }
            std::string header = Header(id);
            for (int salt = 0; !headers.insert(header).second; ++salt)
                header = Header(id + std::to_string(salt));
            img.CommandHeaders.Add(header);
            img.CommandHeaders.Add(std::to_string(i));
            // Shipped files learn their command's header and component only here, and then move to
            // the result.
            for (ShippedFiles& f : c.files) {
                f.header = header;
                f.component = c.component;
                result_.files.push_back(std::move(f));
            }
        }
        img.ScriptTitle = img.ProductTitle;
    }

    static std::string Header(std::string_view seed) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08X",
                      static_cast<unsigned>(Fnv1a(seed, 0x811C9DC5u) & 0xFFFFFFFFu));
        return buf;
    }

    std::string path_;
    std::vector<std::string> lines_;
    size_t line_ = 0;
    std::string section_;
    std::set<std::string> setupKeys_;
    std::vector<SourceCommand> commands_;
    std::string pendingMedia_, pendingComponent_;
    std::vector<ShippedFiles> pendingFiles_;
    // True just after a command line, while "|" lines may still add to it.
    bool continuable_ = false;
    TTranslationSection* translationSection_ = nullptr;
    bool messagesSection_ = false;
    std::vector<std::string> errors_;
    CompileResult result_;
};

}  // namespace

std::string DerivedGuid(std::string_view seed) {
    // Two FNV-1a passes give 128 bits. The second pass starts from a seed mixed from the first, so
    // the two halves differ.
    const uint64_t a = Fnv1a(seed, 14695981039346656037ull);
    const uint64_t b = Fnv1a(seed, a ^ 0x9E3779B97F4A7C15ull);
    char buf[40];
    // The result has the 8-4-4-4-12 hex groups of a GUID. The third group always starts with 4 and
    // the fourth with 8, 9, A or B, as in a version-4 GUID.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF),
                  static_cast<unsigned>((a & 0x0FFF) | 0x4000),
                  static_cast<unsigned>(((b >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return buf;
}

size_t SourceLineOf(const TScriptImage& image, size_t i) {
    if (i >= image.SourceRefs.size()) return 0;
    const std::string& ref = image.SourceRefs[i];
    const size_t star = ref.rfind('*');
    if (star == std::string::npos) return 0;
    const auto line = ParseInt64(std::string_view(ref).substr(star + 1));
    return line && *line >= 0 ? static_cast<size_t>(*line) + 1 : 0;
}

namespace {

std::string AtCommand(const TScriptImage& image, const std::string& sourcePath, size_t i,
                      std::string_view message) {
    return FormatLocated(sourcePath, std::max<size_t>(SourceLineOf(image, i), 1), message);
}

}  // namespace

std::string ValidateCompiledScript(const TScriptImage& image, const std::string& sourcePath) {
    // A fresh variable store each call. The labels and states that CompileScript fills are not
    // used here.
    TVariableManager store;
    ScriptVariables vars(store);
    std::vector<std::string> labels, states;
    const TCompileResult r = CompileScript(image, vars, labels, states);
    if (r.ok()) return std::string();
    // For a count mismatch, the block word is the second-to-last word of the message. In "Too many
    // WEND statements", space is the last blank and word the one before it, giving "WEND". If
    // UnbalancedBlockCommand finds no command, the result index is used.
    if (r.result == kCompileCountMismatch) {
        // "Insufficient END statements", "Too many WEND statements", ...
        const size_t space = r.message.rfind(' ');
        const size_t word = r.message.rfind(' ', space - 1);
        const auto at = UnbalancedBlockCommand(
            image, std::string_view(r.message).substr(word + 1, space - word - 1));
        if (at) return AtCommand(image, sourcePath, *at, r.message);
    }
    if (r.result < 0 || static_cast<size_t>(r.result) >= image.CommandCount())
        return FormatLocated(sourcePath, 0, r.message);
    return AtCommand(image, sourcePath, static_cast<size_t>(r.result), r.message);
}

ScriptCheck CheckCompiledScript(const TScriptImage& image, const std::string& sourcePath) {
    ScriptCheck check;
    check.error = ValidateCompiledScript(image, sourcePath);
    for (const auto& w : ScriptWarnings(image))
        check.warnings.push_back(AtCommand(image, sourcePath, w.command, "warning: " + w.message));
    return check;
}

CompileResult CompileScriptSource(std::string_view source, const std::string& sourcePath) {
    return Compiler(source, sourcePath).Run();
}

}  // namespace qv
