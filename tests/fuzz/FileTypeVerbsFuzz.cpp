// Fuzzes the reader of a file type's verbs parameter (script text from the
// image) with arbitrary bytes: every verb has a name and a command that starts
// the program, at most three DDE fields, and putting the document in quotes
// twice changes nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "FileTypeVerbs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const qv::TFileTypeVerb& verb : qv::FileTypeVerbs(text, "C:\\App\\app.exe")) {
        if (verb.verb.empty() || verb.dde.size() > 3) std::abort();
        if (verb.command.rfind("\"C:\\App\\app.exe\"", 0) != 0) std::abort();
    }
    const std::string once = qv::QuotedDocumentArguments(text);
    if (qv::QuotedDocumentArguments(once) != once) std::abort();
    return 0;
}
