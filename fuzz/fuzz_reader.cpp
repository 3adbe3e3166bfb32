// Fuzzes the input data reader alone through the reentrant API, in memory:
// korval_run_read reads to the end of the text, past the endings a run
// stops at, and notes every value's line. Whatever the bytes, it ends with
// a defined status, every line it names lies within the text, and every
// record it reports can be fetched.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "korval.h"
#include "korval/api.h"

using namespace korval::fuzz;

namespace {

int lineCount(std::string_view text) {
    int lines = 0;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    return lines + (text.empty() || text.back() == '\n' ? 0 : 1);
}

void checkLine(int32_t line, int lines, const char* what) {
    if (line < 0 || line > lines) broken(std::string(what) + ": line " + std::to_string(line) + " outside the text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static korval_run* const run = korval_run_new();
    if (run == nullptr) broken("korval_run_new failed");
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    if (korval_run_set_input_text(run, "input.dat", input.data(), input.size()) != KORVAL_OK)
        broken("the input text was refused");
    const int status = korval_run_read(run);
    if (!isDefinedStatus(status, {StatusNormal, StatusCurveTooLong, StatusLoadedAreaErrors, StatusInputError}))
        broken("undefined status " + std::to_string(status));
    const int lines = lineCount(input);
    if (status == StatusInputError) {
        korval_input_error error{};
        if (korval_run_input_error(run, &error) != KORVAL_OK) broken("status 14 without the error as data");
        checkLine(error.line, lines + 1, "input error");
        if (error.line == 0 && !std::string_view(error.found).starts_with("the end of the file") &&
            !std::string_view(error.found).starts_with("a read error"))
            broken("line 0 names something other than the end of the file");
        return 0;
    }
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) broken("no problem after a read");
    checkLine(problem.unit_system_line, lines, "unit system");
    for (int i = 1; i <= problem.layer_count && i <= 31; ++i) {
        korval_layer layer{};
        if (korval_run_layer(run, i, &layer) != KORVAL_OK) broken("a layer that was read cannot be fetched");
        for (int32_t line : layer.lines) checkLine(line, lines, "layer");
    }
    for (int i = 1; i <= problem.point_count && i <= 150; ++i) {
        korval_point point{};
        if (korval_run_point(run, i, &point) != KORVAL_OK) broken("a point that was read cannot be fetched");
        for (int32_t line : point.lines) checkLine(line, lines, "point");
    }
    return 0;
}
