// SHA-256 digests and HMAC-SHA256 (RFC 2104) as lower-case hex text: the
// integrity checks of the install log and the write-ahead record; and the hex
// text itself, which the record also keeps registry data in.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Two digits per byte, and back (a digit that is not hex counts as 0).
std::string HexText(std::string_view bytes);
std::string BytesOfHex(std::string_view hex);

std::string Sha256Hex(std::string_view data);
std::string HmacSha256Hex(std::string_view key, std::string_view message);

}  // namespace qv
