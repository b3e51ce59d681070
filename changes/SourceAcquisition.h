// The setup's sources on a maintenance run: the payload commands copy from the
// data folder, which a run started from the installed copy of the engine does
// not have. The user is asked for the folder that holds them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qv {

class ScriptVariables;
struct TScriptImage;

// Asks for a folder with the prompt; nullopt when the user cancels.
using TBrowseForFolder = std::function<std::optional<std::string>(const std::string& prompt)>;

// The data folder marker: a file in the folder named by the product code.
bool HoldsDataFolderMarker(const std::string& folder, const std::string& productCode);

// Before a payload command runs at once: when the data folder lacks the marker
// in a maintenance run (not of a build of kind 2), asks until the chosen folder
// or its "data\" subfolder holds it, which becomes DATADIR. False when the user
// cancelled or the run is silent (it cannot ask), with LASTERROR set.
bool EnsureSources(ScriptVariables& vars, const TScriptImage& image,
                   const TBrowseForFolder& browse);

// The shell's folder browser over the dialog window (WINDOWHANDLE).
TBrowseForFolder ShellFolderBrowser(const ScriptVariables& vars);

}  // namespace qv
