// The full scale of the native progress bar for actions run at once, when the
// script source does not set it: what the script's native work publishes if
// every change command runs once.
#pragma once

#include <cstdint>
#include <vector>

#include "DataFolder.h"

namespace qv {

struct TScriptImage;

// The weights of the image's enabled change commands plus the bytes of every
// shipped file. Commands in loops count once: the bar stops at full.
int64_t EstimatedNativeProgressTotal(const TScriptImage& image,
                                     const std::vector<DataFile>& shipped);

}  // namespace qv
