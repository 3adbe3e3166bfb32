#include "data/record_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <limits>
#include <cmath>
#include <cstdlib>

#include <string_view>

namespace korval {

namespace {

#if defined(__EMSCRIPTEN__)
// Emscripten's C++ library has no floating-point from_chars. Its C library
// knows only the C locale, and its strtod rounds to the nearest value as
// from_chars does, so strtod stands in for it on the longest prefix
// from_chars would take (digits, a point, an exponent with digits, or an
// infinity or NaN), never on what strtod alone reads (hexadecimal). Beyond
// the type, strtod's own result is what the caller keeps anyway.
template <typename Real>
std::from_chars_result fromChars(std::string_view text, Real& value) {
    auto digitsAt = [&](size_t i) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i;
    };
    auto startsWithNoCase = [&](std::string_view word) {
        if (text.size() < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if ((text[i] | 0x20) != word[i]) return false;
        return true;
    };
    size_t end = digitsAt(0);
    size_t mantissaDigits = end;
    if (end < text.size() && text[end] == '.') {
        const size_t fractionEnd = digitsAt(end + 1);
        mantissaDigits += fractionEnd - end - 1;
        end = fractionEnd;
    }
    if (mantissaDigits == 0) {
        if (!startsWithNoCase("inf") && !startsWithNoCase("nan")) return {text.data(), std::errc::invalid_argument};
        end = text.size();  // strtod reads the word and stops where it ends
    } else if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const size_t exponentEnd = digitsAt(exponent);
        if (exponentEnd > exponent) end = exponentEnd;
    }
    const std::string prefix(text.substr(0, end));
    char* stop = nullptr;
    if constexpr (sizeof(Real) == sizeof(float))
        value = std::strtof(prefix.c_str(), &stop);
    else
        value = std::strtod(prefix.c_str(), &stop);
    return {text.data() + (stop - prefix.c_str()), std::errc{}};
}
#else
template <typename Real>
std::from_chars_result fromChars(std::string_view text, Real& value) {
    return std::from_chars(text.data(), text.data() + text.size(), value);
}
#endif

// Reals read the same whatever locale the host process has set (a host
// that sets a locale with a decimal comma must not make "1.5" read as 1),
// and on every C library: from_chars rounds to the nearest value as strtof
// and strtod do in the C locale. Where from_chars finds the value beyond
// the type, strtod's result is kept: infinity above the largest value, zero
// below the smallest.
template <typename Real>
Real parseReal(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    Real value = 0;
    const std::from_chars_result result = fromChars(text, value);
    if (result.ec == std::errc::result_out_of_range) {
        // The decade of the first significant digit tells overflow from
        // underflow: the two are hundreds of decades apart.
        const size_t exponentAt = std::min(text.find_first_of("Ee"), text.size());
        const std::string_view mantissa = text.substr(0, exponentAt);
        long exponent = 0;
        if (exponentAt < text.size()) {
            std::string_view e = text.substr(exponentAt + 1);
            const bool minus = !e.empty() && e.front() == '-';
            if (!e.empty() && (e.front() == '+' || e.front() == '-')) e.remove_prefix(1);
            for (char c : e)
                if (c >= '0' && c <= '9') exponent = std::min(exponent * 10 + (c - '0'), 1000000L);
            if (minus) exponent = -exponent;
        }
        const size_t point = std::min(mantissa.find('.'), mantissa.size());
        const size_t lead = mantissa.find_first_not_of("0.");
        const long decade = lead == std::string_view::npos ? -1000000L
                            : lead < point                 ? static_cast<long>(point - lead) - 1
                                                           : -static_cast<long>(lead - point);
        value = decade + exponent >= 0 ? std::numeric_limits<Real>::infinity() : Real(0);
    } else if (result.ec != std::errc{}) {
        value = 0;
    }
    return negative ? -value : value;
}

}  // namespace

float textToFloat(std::string_view text) { return parseReal<float>(text); }

double textToDouble(std::string_view text) { return parseReal<double>(text); }

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isIntegerText(const std::string& text) {
    size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (digits >= text.size()) return false;
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Integer, fixed-point or exponent form; the exponent letter E or D.
bool isRealText(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t mantissaDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++mantissaDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == text.size();
}

}  // namespace

std::string quoted(const std::string& text) {
    std::string shown;
    for (char c : text.substr(0, 40)) shown += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    return "'" + shown + (text.size() > 40 ? "...'" : "'");
}

void RecordReader::beginRecord(std::string name) {
    record_ = std::move(name);
    haveLine_ = false;
}

void RecordReader::fail(const std::string& expected, const std::string& found) {
    error_.line = tokenLine_;
    error_.record = record_;
    error_.expected = expected;
    error_.found = found;
}

bool RecordReader::endOfFile(const char* what) {
    const bool readError = !file_.errorText().empty();
    // A read error names the line that could not be read.
    tokenLine_ = readError ? file_.lineNumber() + 1 : 0;
    fail(what, readError ? "a read error: " + file_.errorText() : "the end of the file");
    return false;
}

InputChannel::ReadResult RecordReader::readLine(std::string& line) {
    const InputChannel::ReadResult result = file_.readLine(line);
    if (result == InputChannel::ReadResult::Line && lines_ != nullptr) lines_->push_back(line);
    return result;
}

bool RecordReader::nextToken(std::string& token, const char* field, const char* kind) {
    const std::string what = std::string(kind) + " (" + field + ")";
    for (;;) {
        if (!haveLine_) {
            if (readLine(line_) != InputChannel::ReadResult::Line) return endOfFile(what.c_str());
            haveLine_ = true;
            position_ = 0;
        }
        while (position_ < line_.size() && isBlank(line_[position_])) ++position_;
        if (position_ < line_.size()) break;
        haveLine_ = false;  // blank rest of line: the value is on a later line
    }
    tokenLine_ = file_.lineNumber();
    if (line_[position_] == ',') {
        fail(what, "an empty value");
        return false;
    }
    size_t end = position_;
    while (end < line_.size() && !isBlank(line_[end]) && line_[end] != ',') ++end;
    token.assign(line_, position_, end - position_);
    if (values_ != nullptr)
        values_->push_back(ValueSpan{tokenLine_, static_cast<int32_t>(position_), static_cast<int32_t>(end),
                                     std::string_view(kind) == "a real number"});
    // The separator after the value: blanks and at most one comma.
    while (end < line_.size() && isBlank(line_[end])) ++end;
    if (end < line_.size() && line_[end] == ',') ++end;
    position_ = end;
    return true;
}

bool RecordReader::readInt(int32_t& value, const char* field, int32_t* line) {
    std::string token;
    if (!nextToken(token, field, "an integer")) return false;
    if (!isIntegerText(token)) {
        fail(std::string("an integer (") + field + ")", quoted(token));
        return false;
    }
    errno = 0;
    long long parsed = std::strtoll(token.c_str(), nullptr, 10);
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
        fail(std::string("an integer of at most 10 digits (") + field + ")", quoted(token));
        return false;
    }
    value = static_cast<int32_t>(parsed);
    if (line != nullptr) *line = tokenLine_;
    return true;
}

bool RecordReader::readReal(float& value, const char* field, int32_t* line) {
    std::string token;
    if (!nextToken(token, field, "a real number")) return false;
    if (!isRealText(token)) {
        fail(std::string("a real number (") + field + ")", quoted(token));
        return false;
    }
    for (char& c : token)
        if (c == 'D' || c == 'd') c = 'E';
    float parsed = textToFloat(token);
    if (!std::isfinite(parsed)) {
        fail(std::string("a finite real number (") + field + ")", quoted(token));
        return false;
    }
    value = parsed;
    if (line != nullptr) *line = tokenLine_;
    return true;
}

bool RecordReader::nextTextLine(std::string& line, const char* field) {
    haveLine_ = false;
    const std::string what = std::string("a text line (") + field + ")";
    if (readLine(line) != InputChannel::ReadResult::Line) return endOfFile(what.c_str());
    tokenLine_ = file_.lineNumber();
    return true;
}

}  // namespace korval
