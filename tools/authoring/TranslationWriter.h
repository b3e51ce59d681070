// Turns a compiled script and its translation sections into the files a
// translated setup carries: the key file <title>.mtx, translations.Map,
// translations.Original and translations.<language> for the resource archive,
// shared.translations.<language> with the engine messages of each translated
// language, and the engine message file that the packager appends to vro.lib.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ScriptImage.h"
#include "TranslationSource.h"

namespace qv {

struct TTranslationFiles {
    std::map<std::string, std::string> resources;  // file name -> bytes
    std::string messageFile;          // empty when the script replaces no engine message
    std::vector<std::string> errors;  // "<file>:<line>: <message>"
    bool ok() const { return errors.empty(); }
};

TTranslationFiles BuildTranslationFiles(const TScriptImage& image, const TTranslationSource& source,
                                        const std::string& sourcePath);

}  // namespace qv
