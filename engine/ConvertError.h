// The errors a command raises when a parameter is not the number it must be, or
// when it would divide by zero. The interpreter shows them as run-time errors of
// the command (with its source file and line) and ends the script.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv {

// A text that must be an integer and is not one: "'<text>' is not a valid integer value".
class EConvertError : public std::runtime_error {
  public:
    explicit EConvertError(std::string_view text);
};

// Integer division or remainder by zero: "Division by zero".
class EDivByZero : public std::runtime_error {
  public:
    EDivByZero() : std::runtime_error("Division by zero") {}
};

// Strict decimal conversions (optional sign, digits only); EConvertError otherwise.
int64_t StrToInt64(std::string_view text);
int32_t StrToInt32(std::string_view text);

}  // namespace qv
