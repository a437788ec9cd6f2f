#pragma once

// JSON text for tabulon-cli, appended to a caller's buffer (no allocation per value beyond the
// buffer's own growth). Values are byte strings from the reader, written either as UTF-8 text
// (bytes that are not UTF-8 become U+FFFD) or raw (every byte b becomes the character U+00bb, so
// any byte sequence survives a round trip).

#include <cstdint>
#include <string>
#include <string_view>

namespace Json {

enum class TStringMode
{
    Utf8,
    Raw,
};

// Appends the quoted JSON string of value.
void AppendString(std::string& out, std::string_view value, TStringMode mode);
// Appends a JSON array of strings: ["a","b"].
template <typename TValues> void AppendStringArray(std::string& out, const TValues& values, TStringMode mode)
{
    out += '[';
    bool first = true;
    for (const auto& value : values) {
        if (!first)
            out += ',';
        first = false;
        AppendString(out, std::string_view(value), mode);
    }
    out += ']';
}

void AppendInteger(std::string& out, int64_t value);
void AppendBool(std::string& out, bool value);

} // namespace Json
