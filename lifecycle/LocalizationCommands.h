// "Localization Variable": a variable set to a text in the setup language.
#pragma once

namespace qv {

class TDispatchTable;
void RegisterLocalizationCommands(TDispatchTable& table);

}  // namespace qv
