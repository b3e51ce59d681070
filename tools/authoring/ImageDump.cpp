/*
 * Loads a script image from a file and prints it as text. The file may be a bare image or an image
 * appended to a program stub. Header sections come first, each by number and name. Then each
 * command follows with its enabled mark, header, media block, source location and numbered
 * parameters. ReadImageOfFile produces the image that DumpScriptImage formats, with the helpers
 * writing one section or one source location each.
 */
#include "ImageDump.h"

#include <sstream>

#include "CommandTable.h"
#include "FileIO.h"
#include "PeImage.h"
#include "ScriptCompiler.h"
#include "ToolError.h"

namespace qv {

std::string ImageBytesOfFile(const std::string& bytes) {
    // A file that starts with "MZ" is treated as a program whose image follows the stub. When
    // PeStubSize gives nothing, or a size beyond the file, the bytes are used whole.
    if (bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') {
        auto stub = PeStubSize(bytes);
        if (stub && *stub <= bytes.size()) return bytes.substr(static_cast<size_t>(*stub));
    }
    return bytes;
}

TScriptImage ReadImageOfFile(const std::string& path) {
    const std::string bytes = ImageBytesOfFile(ReadFileBytes(path));
    // An empty result includes a stub with nothing after it.
    if (bytes.empty()) throw ToolError(path, "no script image");
    try {
        return LoadScriptImage(bytes);
    } catch (const std::exception& e) {
        throw ToolError(path, e.what());
    }
}

namespace {

void List(std::ostream& o, int section, const std::vector<std::string>& lines, size_t group) {
    o << "[" << section << " " << ScriptImageSectionName(section) << "]";
    if (lines.empty()) o << " (none)";
    o << "\n";
    // Lines are printed in rows of group items joined by " | ". For example, {x, y, z} with group
    // 2 prints "  x | y" and then "  z".
    for (size_t i = 0; i < lines.size(); i += group) {
        o << " ";
        for (size_t k = i; k < i + group && k < lines.size(); ++k)
            o << " " << (k > i ? "| " : "") << lines[k];
        o << "\n";
    }
}

// The short name of parameter k (from 1) of a catalogued command; empty when unknown.
std::string_view ParameterName(const std::string& command, size_t k) {
    const TCommandInfo* row = FindCommand(command);
    if (!row) return {};
    const auto names = row->ParameterNames();
    return k >= 1 && k <= names.size() ? names[k - 1] : std::string_view();
}

// "file:line" (line from 1) of a command's source reference; the reference as
// stored when it has no line.
std::string SourceOf(const TScriptImage& img, size_t i) {
    const std::string& ref = img.SourceRefs[i];
    const size_t line = SourceLineOf(img, i);
    return line ? ref.substr(0, ref.rfind('*')) + ":" + std::to_string(line) : ref;
}

void Value(std::ostream& o, int section, const std::string& value) {
    o << "[" << section << " " << ScriptImageSectionName(section) << "] " << value << "\n";
}

}  // namespace

std::string DumpScriptImage(const TScriptImage& img) {
    std::ostringstream o;
    Value(o, 5, img.ProductCode);
    Value(o, 6, img.ProductTitle);
    List(o, 7, img.PluginCommands, 1);
    Value(o, 8, img.Publisher);
    Value(o, 9, img.Contact);
    Value(o, 10, img.HelpLink);
    Value(o, 11, img.UpdateInfoUrl);
    Value(o, 12, img.Comments);
    Value(o, 13, img.DisplayVersion);
    List(o, 14, img.MediaBlockPasswords, 2);
    Value(o, 16, std::to_string(img.BuildKind));
    List(o, 17, img.ComponentSizes, 2);
    Value(o, 18, img.RevisionCode);
    List(o, 19, img.MediaBlockFiles, 3);
    Value(o, 20, img.AskLanguage ? "TRUE" : "FALSE");
    Value(o, 21, img.DefaultLanguage);
    List(o, 23, img.CompilerVariables.lines(), 2);
    Value(o, 24, std::to_string(img.CodePage));
    Value(o, 26, std::to_string(img.NativeProgressTotal));
    List(o, 27, img.NativeFileManifest, 1);

    o << "[commands] " << img.CommandCount() << "\n";
    for (size_t i = 0; i < img.CommandCount(); ++i) {
        // " C" marks a disabled command; an enabled one shows two blanks.
        o << "  " << i << (img.IsEnabled(i) ? "  " : " C") << " " << img.CommandNames[i] << "  "
          << img.CommandIds[i];
        // The header text sits just before the command's number in CommandHeaders, so the match
        // index minus one gives it. A match at 0 has nothing before it and is skipped.
        const long header = img.CommandHeaders.IndexOf(std::to_string(i));
        if (header >= 1) o << "  header " << img.CommandHeaders[static_cast<size_t>(header) - 1];
        if (!img.CommandMediaBlocks[i].empty()) o << "  media " << img.CommandMediaBlocks[i];
        o << "  @ " << SourceOf(img, i) << "\n";
        // In Parameters, a command's id is followed by its values. The block ends at the next
        // entry that is a command id, or at the end of the list.
        const long p = img.Parameters.IndexOf(img.CommandIds[i]);
        if (p < 0) continue;
        for (size_t k = static_cast<size_t>(p) + 1; k < img.Parameters.size(); ++k) {
            if (img.CommandIds.IndexOf(img.Parameters[k]) >= 0) break;  // the next block
            // Parameters count from 1 after the id. For example, with the id at index 10, the
            // value at index 12 is parameter 2.
            const size_t number = k - static_cast<size_t>(p);
            o << "      " << number;
            const std::string_view name = ParameterName(img.CommandNames[i], number);
            if (!name.empty()) o << " " << name;
            o << ": " << img.Parameters[k] << "\n";
        }
    }
    return o.str();
}

}  // namespace qv
