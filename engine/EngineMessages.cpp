/*
 * Holds the engine's numbered message texts. There is one built-in table, assembled once from two
 * literal arrays, and one process-wide current table that starts as a copy of it. EngineMessage
 * reads one slot and SetEngineMessages replaces the whole current table, both under one mutex.
 * Slots are 1-based and stored at index slot - 1, and the ignored range is left as empty strings.
 */
#include "EngineMessages.h"

#include <iterator>
#include <mutex>

namespace qv {

namespace {

// Slots 1 to 90; slots 91 to 111 are not used and stay empty.
const char* const kFirst[] = {
    "Please install the common controls update from Microsoft before attempting to install "
    "this product.",
    "Setup resource not found",
    "Setup resource decompression failure",
    "Setup database not found",
    "Runtime error in install: ",
    "bytes",
    "KB",
    "MB",
    "Attempting to get value of undefined variable ",
    "Attempting to set value of undefined variable ",
    "Copying: ",
    "Unable to copy installation data to local folders",
    "Downloading Web Media: ",
    "Unable to download installation data from the web",
    "Extracting Web Media: ",
    "Unable to extract installation data downloaded from the web",
    "Please locate your original setup sources to continue operation",
    "Original setup sources required to complete operation, sources not found",
    "General setup failure",
    "Runtime error in setup script:",
    "% complete",
    "bytes received",
    "Quorvane Wizard",
    "Quorvane is preparing the Quorvane Wizard which will install this application. Please "
    "wait.",
    "Retry Download?",
    "Downloading of installation data from the web has failed. Would you like to try again?",
    " Proxy Information (optional) ",
    "Proxy &Server:",
    "Proxy &Port:",
    "If you choose No, setup will exit. However, you will be able to resume your download from "
    "where it left off when you re-run setup.",
    "&Yes",
    "&No",
    "Retry Extraction?",
    "Extraction of installation data downloaded from the web has failed. What would you like to "
    "do?",
    "&Download a fresh copy of the installation data.",
    "Try to &extract the existing download data again.",
    "If you choose Cancel, setup will exit. Your existing download data will be preserved.",
    "&OK",
    "&Cancel",
    "Are you sure you want to cancel?",
    "Proxy &User:",
    "Proxy Pass&word:",
    "Fatal Error",
    "Error",
    "Warning",
    "Message",
    "Files in Use",
    "Out of Disk Space",
    "Downloading of installation data from the web has failed. Please make sure you are "
    "connected to the Internet.",
    "Would you like to:",
    "Try to &resume the broken download?",
    "Download a &new copy of the data instead?",
    "If you choose Cancel, setup will exit. However, you will be able to resume your download "
    "from where it left off when you re-run setup.",
    "",
    "Locating resource",
    "Connecting to",
    "Redirecting to",
    "Beginning data transfer",
    "Transferring data",
    "Finishing data transfer",
    "Beginning component download",
    "Installing components",
    "Finishing component download",
    "Resuming broken download",
    "Requesting data",
    "CLASSID available",
    "Download data recognized",
    "Saving download information",
    "Beginning synchronous operation",
    "Finishing synchronous operation",
    "Beginning data upload",
    "Uploading data",
    "Finishing data upload",
    "Protocol CLASSID",
    "Encoding",
    "Download data recognized and verified",
    "Class install location",
    "Decoding",
    "Loading data handler",
    "Content disposition attach",
    "Download data filtered",
    "CLSID can instantiate",
    "COM services unavailable",
    "Direct bind",
    "Unrecognized download data",
    "Detecting proxy information",
    "Accept ranges",
    "A previously executed setup still has pending operations on the system. Please restart "
    "your computer before attempting to install this product.",
    "Select Setup Language",
    "Please select the language to use during the installation:",
};

// Slots 112 to 126.
const char* const kLast[] = {
    "Unable to play Flash movie",
    "Will be &installed on local hard drive",
    "&Entire feature will be installed on local hard drive",
    "Entire feature will be &unavailable",
    "Setup cancelled",
    "Would you like to try again?",
    "Unable to create shortcut",
    "Old file date: ",
    "Old file version: ",
    "New file date: ",
    "New file version: ",
    "Overwrite",
    "Would you like to overwrite this file?",
    "<unknown date>",
    "<no version information>",
};

// Guards every read and every replacement of the current table, so a reader never sees a table
// that is half copied.
std::mutex g_lock;

// Created on first use as a copy of the built-in table. SetEngineMessages overwrites only this
// copy, so DefaultEngineMessages keeps returning the English texts.
TMessageTable& Current() {
    static TMessageTable table = DefaultEngineMessages();
    return table;
}

}  // namespace

const TMessageTable& DefaultEngineMessages() {
    static const TMessageTable table = [] {
        // Ties the array lengths to the header's constants: kFirst must hold exactly slots 1 to 90
        // (91 - 1 = 90 entries) and kLast slots 112 to 126 (126 - 111 = 15 entries). Adding or
        // dropping a text therefore breaks the build.
        static_assert(std::size(kFirst) == kFirstIgnoredMessage - 1);
        static_assert(std::size(kLast) == kEngineMessageCount - kLastIgnoredMessage);
        TMessageTable t;
        // kFirst[i] is slot i + 1, stored at index i.
        for (size_t i = 0; i < std::size(kFirst); ++i) t[i] = kFirst[i];
        // kLast[i] is slot 112 + i, stored at index 111 + i; for example, kLast[14] lands at index
        // 125, which is slot 126. Indices 90 to 110 are never written and keep empty strings.
        for (size_t i = 0; i < std::size(kLast); ++i) t[kLastIgnoredMessage + i] = kLast[i];
        return t;
    }();
    return table;
}

std::string EngineMessage(int slot) {
    // Slot 0, negative slots and anything above 126 give an empty string rather than an error.
    if (slot < 1 || slot > kEngineMessageCount) return std::string();
    std::lock_guard<std::mutex> hold(g_lock);
    // Returns a copy, so the text stays valid even if another thread replaces the table right
    // after the lock is released.
    return Current()[static_cast<size_t>(slot - 1)];
}

void SetEngineMessages(const TMessageTable& table) {
    std::lock_guard<std::mutex> hold(g_lock);
    // Copies all 126 strings at once, so a caller replaces the whole table and cannot change a
    // single slot.
    Current() = table;
}

}  // namespace qv
