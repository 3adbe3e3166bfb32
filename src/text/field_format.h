// The field notation of every output file: nX, Aw, A, Iw, Iw.m, kP Fw.d, and
// the free layout of records of numbers. A value that does not fit its field,
// or is not a finite number, fills the field with asterisks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korval {

// Iw.m: right-aligned in width columns with at least minDigits digits.
std::string formatInteger(int64_t value, int width, int minDigits = 1);

// kP Fw.d: right-aligned in width columns with decimals digits after the
// point, rounded on the exact binary value (an exact tie goes to even); scale
// (0 or more) moves the decimal point right by that many places for display,
// an exact decimal shift. A 0 stands before the point of a magnitude below 1
// only when the field has room. A negative value that rounds to zero keeps
// its minus sign, and so does a zero stored as -0.0.
std::string formatFixed(double value, int width, int decimals, int scale = 0);

// The free layout of records of numbers: an integer in 12 columns; a real in
// 15 columns, in fixed notation with 7 significant digits and 4 trailing
// blanks from 0.1 up to below 10^7, in exponent notation with 8 significant
// digits otherwise; a zero of either sign is "  0.0000000E+00".
std::string freeFormatInteger(int32_t value);
std::string freeFormatReal(float value);

// printf's %.*f and %.*g of the C locale, whatever locale the host has set,
// for the texts of messages.
std::string printfFixed(double value, int decimals);
std::string printfGeneral(double value, int precision);

// One record under construction. Blanks of nX are held back until a field
// follows them, so a trailing nX writes nothing; text fields keep their blanks.
class Line {
public:
    Line& x(int blanks) {
        pendingBlanks_ += blanks;
        return *this;
    }
    Line& a(std::string_view text);             // A: the whole text
    Line& a(std::string_view text, int width);  // Aw: cut or padded to width
    Line& i(int64_t value, int width, int minDigits = 1) { return put(formatInteger(value, width, minDigits)); }
    Line& f(double value, int width, int decimals, int scale = 0) {
        return put(formatFixed(value, width, decimals, scale));
    }
    Line& freeInt(int32_t value) { return put(freeFormatInteger(value)); }
    Line& freeReal(float value) { return put(freeFormatReal(value)); }

    const std::string& str() const { return text_; }
    operator std::string_view() const { return text_; }

private:
    Line& put(const std::string& field) { return a(field); }

    std::string text_;
    int pendingBlanks_ = 0;
};

}  // namespace korval
