// The script image: the compiled setup script appended to the engine executable.
// 27 sections of CR LF text in a fixed order; see docs/script-image.md.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "HashedLines.h"

namespace qv {

// A damaged image: names the section and the image line where loading failed.
class EScriptImage : public std::runtime_error {
  public:
    EScriptImage(int section, size_t line, const std::string& what);
    int Section() const { return section_; }
    size_t Line() const { return line_; }  // 1-based line of the image text

  private:
    int section_;
    size_t line_;
};

// Raised by GetCommandHeader when a command that needs a header has none.
class ECommandHeader : public std::runtime_error {
  public:
    ECommandHeader();
};

struct TScriptImage {
    HashedLines CommandNames;                      // 1
    HashedLines CommandIds;                        // 2
    HashedLines Parameters;                        // 3
    HashedLines CommandFlags;                      // 4
    std::string ProductCode;                       // 5
    std::string ProductTitle;                      // 6
    std::vector<std::string> PluginCommands;       // 7
    std::string Publisher;                         // 8
    std::string Contact;                           // 9
    std::string HelpLink;                          // 10
    std::string UpdateInfoUrl;                     // 11
    std::string Comments;                          // 12
    std::string DisplayVersion;                    // 13
    std::vector<std::string> MediaBlockPasswords;  // 14: name, scrambled password, ...
    HashedLines CommandMediaBlocks;                // 15
    int32_t BuildKind = 0;                         // 16
    std::vector<std::string> ComponentSizes;       // 17: name, size, ...
    std::string RevisionCode;                      // 18
    std::vector<std::string> MediaBlockFiles;      // 19: block, path in archive, destination, ...
    bool AskLanguage = false;                      // 20
    std::string DefaultLanguage;                   // 21
    HashedLines CommandHeaders;                    // 22: header, command index, ...
    HashedLines CompilerVariables;                 // 23: name, value, ...
    int32_t CodePage = 0;                          // 24
    HashedLines SourceRefs;                        // 25
    int64_t NativeProgressTotal = 0;               // 26
    std::vector<std::string> NativeFileManifest;   // 27

    // The title as the image gave it; ProductTitle may later be replaced.
    std::string ScriptTitle;
    // Per command, the position of its identifier line in Parameters (-1: no
    // block), resolved once at load through the hashed index.
    std::vector<long> ParameterBlocks;

    size_t CommandCount() const { return CommandNames.size(); }
    bool IsEnabled(size_t i) const { return CommandFlags[i] != "C"; }
};

constexpr int kScriptImageSections = 27;
// A short name of section n (1..27), for messages and the dump tool.
const char* ScriptImageSectionName(int n);

// Parses the 27 sections; throws EScriptImage for a damaged image.
TScriptImage LoadScriptImage(std::string_view bytes);

// Resolves ParameterBlocks; LoadScriptImage does it. Call it again after
// changing CommandIds or Parameters.
void IndexParameterBlocks(TScriptImage& image);
// Parameter k (1-based) of command i; k = 0 gives the command's identifier.
// The text lives as long as the image.
const std::string& GetParameterSlow(const TScriptImage& image, size_t i, size_t k);
inline const std::string& GetParameter(const TScriptImage& image, size_t i, size_t k) {
    if (k != 0 && i < image.ParameterBlocks.size() && image.ParameterBlocks[i] >= 0) {
        const size_t at = static_cast<size_t>(image.ParameterBlocks[i]) + k;
        if (at < image.Parameters.size()) return image.Parameters[at];
    }
    return GetParameterSlow(image, i, k);
}
// Replaces #NAME# by the compiler variable's value, ignoring case, until stable.
std::string ExpandCompilerVariables(const TScriptImage& image, std::string_view text);
// The command header of command i; empty when the native engine does not need one.
// Throws ECommandHeader when none is found and quiet is false.
std::string GetCommandHeader(const TScriptImage& image, size_t i, bool nativeEngine, bool quiet);

struct SourceReference {
    std::string fileName;  // without folder and extension
    int line = 1;          // 1-based
};
SourceReference GetSourceReference(const TScriptImage& image, size_t i);

// Compares two names the way the user's locale ignores case. The portable
// default folds A-Z; the Windows build installs the system's comparison.
using LocaleSameTextFn = bool (*)(std::string_view, std::string_view);
void SetLocaleSameText(LocaleSameTextFn fn);
bool LocaleSameText(std::string_view a, std::string_view b);

int64_t GetComponentSize(const TScriptImage& image, std::string_view name);
std::string GetMediaBlockPassword(const TScriptImage& image, std::string_view block);

// The scrambled form of a web media block password, and back.
std::string UnscramblePassword(std::string_view scrambled);
// None when the scrambled form would contain a line break (such a password
// cannot be stored in the image).
std::optional<std::string> ScramblePassword(std::string_view password);

// Turns a bare image file into a runnable setup: writes F.to = first stubSize
// bytes of the engine followed by F, renames F to F.nox and F.to to F. When F.nox
// already exists (a run cut short), it is the bare image: F is rebuilt from it
// and F.nox is kept.
bool AttachScriptImage(const std::string& enginePath, uint64_t stubSize,
                       const std::string& imagePath);
// The suffix of the saved bare image (F.nox).
inline constexpr char kSavedImageSuffix[] = ".nox";

}  // namespace qv
