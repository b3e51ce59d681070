/*
 * Builds the conversion error's message, and makes StrToInt64 and StrToInt32 return the parsed
 * value when there is one, otherwise raising EConvertError naming the text.
 */
#include "ConvertError.h"

#include "TextUtil.h"

namespace qv {

namespace {

std::string InvalidIntegerMessage(std::string_view text) {
    std::string m;
    m.append("'").append(text).append("' is not a valid integer value");
    return m;
}

}  // namespace

EConvertError::EConvertError(std::string_view text)
    : std::runtime_error(InvalidIntegerMessage(text)) {}

int64_t StrToInt64(std::string_view text) {
    if (auto v = ParseInt64(text)) return *v;
    throw EConvertError(text);
}

int32_t StrToInt32(std::string_view text) {
    if (auto v = ParseInt32(text)) return *v;
    throw EConvertError(text);
}

}  // namespace qv
