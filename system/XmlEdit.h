// "Edit XML File": adds, updates and deletes elements and attributes of an XML
// file addressed by an element path, through the system's XML parser, and saves
// the file in one step. Windows only.
#pragma once

namespace qv {

class TDispatchTable;
void RegisterXmlEditCommand(TDispatchTable& table);

}  // namespace qv
