/*
 * Adds the ImmediateActionWeight of each enabled command to the byte size of each shipped build
 * file.
 */
#include "NativeProgress.h"

#include <filesystem>

#include "NativeActionTable.h"
#include "ScriptImage.h"

namespace qv {

int64_t EstimatedNativeProgressTotal(const TScriptImage& image,
                                     const std::vector<DataFile>& shipped) {
    uint64_t total = 0;
    for (size_t i = 0; i < image.CommandNames.size(); ++i)
        if (image.IsEnabled(i)) total += ImmediateActionWeight(image.CommandNames[i]);
    // file_size throws std::filesystem::filesystem_error when a build path is missing.
    for (const DataFile& file : shipped) total += std::filesystem::file_size(file.buildPath);
    return static_cast<int64_t>(total);
}

}  // namespace qv
