// A fixed-length, blank-padded text field.
#pragma once

#include <array>
#include <string_view>

namespace korval {

template <int N>
struct FixedText {
    std::array<char, N> chars;
    FixedText() { chars.fill(' '); }
    // Copies the text, cut at N characters and padded with blanks.
    void assign(std::string_view text) {
        chars.fill(' ');
        for (size_t i = 0; i < static_cast<size_t>(N) && i < text.size(); ++i) chars[i] = text[i];
    }
    std::string_view view() const { return std::string_view(chars.data(), N); }
    static constexpr int size() { return N; }
};

}  // namespace korval
