/*
 * Checks and repairs UTF-8. utf8SequenceLength validates one sequence against the well-formed byte
 * ranges, and both utf8Repaired and quotedText walk the text with it. Each byte that starts no
 * valid sequence becomes U+FFFD, and the walk moves on by one byte.
 */
#include "utf8_text.h"

namespace korval::pictures {

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    // Narrowing the second byte's range excludes overlongs, surrogates and values past U+10FFFF:
    // E0 needs A0–BF, ED needs 80–9F, F0 needs 90–BF and F4 needs 80–8F.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    // A sequence cut short by the end of the text counts as none.
    if (n == 0 || i + n > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

std::string utf8Repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = utf8SequenceLength(text, i); n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string quotedText(std::string_view text) {
    constexpr std::size_t MostCharacters = 40;
    std::string out = "'";
    std::size_t shown = 0;
    // shown counts characters, not bytes. The limit is checked before a character is read, so
    // "..." is added only when a 41st character exists; exactly 40 characters end without it.
    for (std::size_t i = 0; i < text.size(); ++shown) {
        if (shown == MostCharacters) {
            out += "...";
            break;
        }
        const std::size_t n = utf8SequenceLength(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (n == 0) out += "\xEF\xBF\xBD";
        else if (c < 0x20 || c == 0x7f) out += '?';
        else out.append(text, i, n);
        i += n > 0 ? n : 1;
    }
    return out + "'";
}

}  // namespace korval::pictures
