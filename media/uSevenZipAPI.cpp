/*
 * Gives the engine's message for a failed listing; only the not-found, illegal-path and
 * cannot-open codes have their own text, and every other code gets the general one.
 */
#include "uSevenZipAPI.h"

std::string ArchiveListErrorText(int32_t code) {
    switch (code) {
        case kVroErrorNotFound:
            return "The archive file was not found";
        case kVroErrorIllegalPath:
            return "Illegal path used in a wildcard expression";
        case kVroErrorCannotOpen:
            return "The archive cannot be opened: unsupported archive or incorrect password";
        default:
            return "General failure opening archive";
    }
}
