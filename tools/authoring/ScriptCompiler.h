// The script compiler: a setup script source (docs/script-source.md) to a script image.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ScriptImage.h"
#include "TranslationSource.h"

namespace qv {

// A file or folder of the build machine that an "@files" line ships with the
// payload command below it (its header names the group in the file manifest).
struct ShippedFiles {
    std::string header;
    std::string buildPath;  // as written; relative paths are relative to the source file
    std::string subfolder;  // the target subfolder below the command's target folder
    size_t line = 0;        // the "@files" line of the source (from 1), for messages
    std::string component;  // the component whose size the files count in ("@component")
};

struct CompileResult {
    TScriptImage image;
    std::vector<ShippedFiles> files;
    TTranslationSource translations;
    std::vector<std::string> errors;        // "<file>:<line>: <message>", in source order
    bool nativeProgressTotalGiven = false;  // [Setup] NativeProgressTotal was set
    bool ok() const { return errors.empty(); }
};

// sourcePath names the file in errors and in the image's source references.
CompileResult CompileScriptSource(std::string_view source, const std::string& sourcePath);

// Runs the engine's own block validation on a compiled image, so that a script
// the engine would refuse (exit code 314) is refused at build time instead.
// Returns "<file>:<line>: <message>", or empty text when the script is valid. A
// count mismatch ("Insufficient END statements") names the line of the opener
// left open (or of the surplus closer).
std::string ValidateCompiledScript(const TScriptImage& image, const std::string& sourcePath);

struct ScriptCheck {
    std::string error;                  // as ValidateCompiledScript; empty when valid
    std::vector<std::string> warnings;  // "<file>:<line>: warning: <message>", in source order
};

// The engine's validation and the warnings about what it lets pass but
// probably is a mistake (see ScriptWarnings.h).
ScriptCheck CheckCompiledScript(const TScriptImage& image, const std::string& sourcePath);

// The source line (from 1) of command i, from its source reference; 0 when unknown.
size_t SourceLineOf(const TScriptImage& image, size_t i);

// A braced upper-case GUID derived from the seed text (stable across builds).
std::string DerivedGuid(std::string_view seed);

}  // namespace qv
