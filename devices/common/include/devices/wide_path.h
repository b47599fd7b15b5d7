// Device paths as wide strings: wchar_t is 32 bits on Linux and holds one code point each.
#pragma once

#include <optional>
#include <string>

namespace devices {

// UTF-8 to one wchar_t per code point; empty when the text is not valid UTF-8.
std::optional<std::wstring> widenUtf8(const std::string& text);

// Back to UTF-8; empty when a character is not a valid code point.
std::optional<std::string> narrowToUtf8(const std::wstring& text);

}  // namespace devices
