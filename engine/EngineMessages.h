// The engine message table: the engine's own numbered texts (errors, prompts,
// retry forms, download status words). It starts with the built-in English texts
// and is replaced as a whole when a message file for the user's language loads.
#pragma once

#include <array>
#include <string>

namespace qv {

inline constexpr int kEngineMessageCount = 126;
// Slots 91 to 111 are read from message files and ignored: they stay empty.
inline constexpr int kFirstIgnoredMessage = 91, kLastIgnoredMessage = 111;

// Slots that several places name.
enum TEngineMessage : int {
    kMsgResourceNotFound = 2,
    kMsgResourceDecompression = 3,
    kMsgRuntimeErrorInstall = 5,
    kMsgBytes = 6,
    kMsgKilobytes = 7,
    kMsgMegabytes = 8,
    kMsgSourcesPrompt = 17,
    kMsgSourcesNotFound = 18,
    kMsgRuntimeErrorScript = 20,
    kMsgWizard = 23,
    kMsgPreparing = 24,
    kMsgYes = 31,
    kMsgNo = 32,
    kMsgOk = 38,
    kMsgCancel = 39,
    kMsgCancelQuestion = 40,
    kMsgSelectLanguageCaption = 89,
    kMsgError = 44,
    kMsgSelectLanguagePrompt = 90,
    kMsgTryAgain = 117,
    kMsgOldFileDate = 119,
    kMsgOldFileVersion = 120,
    kMsgNewFileDate = 121,
    kMsgNewFileVersion = 122,
    kMsgOverwrite = 123,
    kMsgOverwriteQuestion = 124,
    kMsgUnknownDate = 125,
    kMsgNoVersion = 126,
};

// Slot n (1..126) at index n - 1.
using TMessageTable = std::array<std::string, kEngineMessageCount>;

// The built-in English table.
const TMessageTable& DefaultEngineMessages();
inline bool IsIgnoredMessageSlot(int slot) {
    return slot >= kFirstIgnoredMessage && slot <= kLastIgnoredMessage;
}

// The process's table: read from any thread, replaced on the main thread.
std::string EngineMessage(int slot);
void SetEngineMessages(const TMessageTable& table);

}  // namespace qv
