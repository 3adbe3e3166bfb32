// The free-format record reader of the input data file. A record starts on
// a new line; its values are separated by blanks, tabs, a comma or line
// ends and may run over several lines, blank lines between them skipped;
// whatever follows the record's last value on its line is ignored. Text
// records take one whole line each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channel.h"
#include "text/fixed_text.h"

namespace korval {

// A real as the reader accepts it (blanks, a sign, digits, a point, an
// exponent with E), to the nearest float or double, as strtof and strtod
// read it in the C locale whatever locale the host has set.
float textToFloat(std::string_view text);
double textToDouble(std::string_view text);

// Where and why the file could not be read.
struct InputError {
    int line = 0;          // 1-based line of the file, 0 at the end of the file
    std::string record;    // e.g. "layer 3"
    std::string expected;  // e.g. "a real number (bottom depth)"
    std::string found;     // e.g. "'1.2.3'" or "the end of the file"
};

// Where one value stood: its line and its columns (0-based, end past its
// last character), and whether its field is a real.
struct ValueSpan {
    int32_t line = 0;
    int32_t begin = 0;
    int32_t end = 0;
    bool real = false;
};

class RecordReader {
public:
    explicit RecordReader(InputChannel& file) : file_(file) {}

    // Keeps every line read (without its line end) and the place of every
    // value, for a checker that looks at what was written; nothing by default.
    void keepText(std::vector<std::string>* lines, std::vector<ValueSpan>* values) {
        lines_ = lines;
        values_ = values;
    }

    // Starts a record: the next value is taken from a new line. The name
    // ("layer 3") goes into error messages.
    void beginRecord(std::string name);

    // Each returns false and sets the error when the value cannot be read;
    // line, when given, receives the line the value stands on.
    bool readInt(int32_t& value, const char* field, int32_t* line = nullptr);
    bool readReal(float& value, const char* field, int32_t* line = nullptr);
    // A text record: the next whole line, cut or padded to the field.
    template <int N>
    bool readText(FixedText<N>& text, const char* field, int32_t* line = nullptr) {
        std::string record;
        if (!nextTextLine(record, field)) return false;
        text.assign(record);
        if (line != nullptr) *line = tokenLine_;
        return true;
    }

    // Marks the current record as wrong at the line of its last value.
    void fail(const std::string& expected, const std::string& found);
    const InputError& error() const { return error_; }

private:
    bool nextToken(std::string& token, const char* field, const char* kind);
    InputChannel::ReadResult readLine(std::string& line);
    bool nextTextLine(std::string& line, const char* field);
    bool endOfFile(const char* what);

    InputChannel& file_;
    std::string record_;
    std::string line_;
    size_t position_ = 0;
    bool haveLine_ = false;
    int tokenLine_ = 0;
    InputError error_;
    std::vector<std::string>* lines_ = nullptr;
    std::vector<ValueSpan>* values_ = nullptr;
};

// "'text'", cut to a readable length.
std::string quoted(const std::string& text);

}  // namespace korval
