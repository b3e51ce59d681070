// Four-part versions (major.minor.release.build) of files and of version texts,
// compared part by part as unsigned numbers. Portable.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct TFileVersion {
    std::array<uint32_t, 4> parts{};
    auto operator<=>(const TFileVersion&) const = default;
};

// The version of a file's fixed version information: the high and low words of
// its most and least significant double words.
TFileVersion FileVersionFromFixed(uint32_t mostSignificant, uint32_t leastSignificant);

// A version text split as the conditions' version comparison reads it ("1.2" is
// 1.2.0.0, a last part that is not a number is 0). A part before a "." that is
// not a decimal integer raises EConvertError. Negative parts wrap to unsigned.
TFileVersion ParseVersionText(std::string_view text);

// "major.minor.release.build" in decimal.
std::string VersionText(const TFileVersion& version);

}  // namespace qv
