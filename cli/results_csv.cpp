/*
 * Writes a run's results as two CSV files: one row per settlement point, and one row per point and
 * sublayer. Each writer first asks the run for its problem description, which gives the counts to
 * loop over and the unit names for the header suffixes. It then writes a header and
 * CRLF-terminated rows through an OutputWriter. Whatever happens, it reports through finished,
 * which passes the writer's error text back to the caller.
 */
#include "results_csv.h"

#include <string>
#include <vector>

namespace korval::cli {

namespace {

// The columns' unit suffixes: "_" and the library's name of the unit.
struct Suffixes {
    std::string length;
    std::string pressure;
    std::string settlement;
};

// Fills problem as well as the suffixes, because callers need its counts. For example, if
// korval_unit_name returns "m" for length, the header reads "x_m".
bool suffixesOf(korval_run* run, korval_problem& problem, Suffixes& s, std::string& error) {
    if (korval_run_problem(run, &problem) != KORVAL_OK) {
        error = "the run has no results";
        return false;
    }
    const auto suffix = [&problem](int kind) { return std::string("_") + korval_unit_name(problem.unit_system, kind); };
    s = Suffixes{suffix(KORVAL_UNIT_LENGTH), suffix(KORVAL_UNIT_PRESSURE), suffix(KORVAL_UNIT_SETTLEMENT)};
    return true;
}

// A real as a spreadsheet reads it: empty for a value that is not a number.
void cell(OutputWriter& w, float value) {
    w.put(',');
    w.putReal(value, "");
}

// Every cell after a row's first writes its own leading comma; the first column is written bare
// with putInteger.
void integerCell(OutputWriter& w, long long value) {
    w.put(',');
    w.putInteger(value);
}

// The result is finish's result, so a failure at any earlier step also surfaces here, with its
// message copied into error.
bool finished(OutputWriter& w, std::string& error) {
    if (w.finish()) return true;
    error = w.error();
    return false;
}

}  // namespace

bool writePointsCsv(korval_run* run, const Destination& file, std::string& error) {
    korval_problem problem{};
    Suffixes u{};
    if (!suffixesOf(run, problem, u, error)) return false;
    OutputWriter w;
    // A failed open still goes through finished, so the caller gets the writer's own error
    // message.
    if (!w.open(file)) return finished(w, error);
    w.put("point,number,x"), w.put(u.length), w.put(",y"), w.put(u.length);
    w.put(",start_layer,first_sublayer,total_settlement"), w.put(u.settlement), w.put("\r\n");
    // Points are numbered from 1. The first point the library will not return ends the loop, so
    // the file keeps only the rows already written.
    for (int i = 1; i <= problem.point_count; ++i) {
        korval_point pt{};
        if (korval_run_point(run, i, &pt) != KORVAL_OK) break;
        w.putInteger(i);
        integerCell(w, pt.point_number);
        cell(w, pt.x);
        cell(w, pt.y);
        integerCell(w, pt.start_layer);
        integerCell(w, pt.first_sublayer);
        cell(w, pt.total_settlement);
        w.put("\r\n");
    }
    return finished(w, error);
}

bool writeSublayersCsv(korval_run* run, const Destination& file, std::string& error) {
    korval_problem problem{};
    Suffixes u{};
    if (!suffixesOf(run, problem, u, error)) return false;
    OutputWriter w;
    if (!w.open(file)) return finished(w, error);
    w.put("point,number,sublayer,top"), w.put(u.length), w.put(",center"), w.put(u.length), w.put(",bottom");
    w.put(u.length), w.put(",layer,curve,overburden"), w.put(u.pressure), w.put(",stress_increase"), w.put(u.pressure);
    w.put(",final_pressure"), w.put(u.pressure), w.put(",initial_strain_fraction,final_strain_fraction,settlement");
    w.put(u.settlement), w.put(",range\r\n");
    // The sublayers are the same for every point: read once.
    std::vector<korval_sublayer> sublayers;
    for (int m = 1; m <= problem.sublayer_count; ++m) {
        korval_sublayer sub{};
        if (korval_run_sublayer(run, m, &sub) != KORVAL_OK) break;
        sublayers.push_back(sub);
    }
    for (int i = 1; i <= problem.point_count; ++i) {
        korval_point pt{};
        if (korval_run_point(run, i, &pt) != KORVAL_OK) break;
        // m is k's 1-based sublayer index. A failed point-sublayer read drops the rest of that
        // point's rows, then moves on to the next point.
        for (size_t k = 0; k < sublayers.size(); ++k) {
            const int m = static_cast<int>(k) + 1;
            const korval_sublayer& sub = sublayers[k];
            korval_point_sublayer ps{};
            if (korval_run_point_sublayer(run, i, m, &ps) != KORVAL_OK) break;
            w.putInteger(i);
            integerCell(w, pt.point_number);
            integerCell(w, m);
            cell(w, sub.top_depth);
            cell(w, sub.center_depth);
            cell(w, sub.bottom_depth);
            integerCell(w, sub.layer);
            integerCell(w, sub.curve);
            cell(w, sub.overburden_pressure);
            cell(w, ps.average_stress_increase);
            cell(w, ps.final_pressure);
            cell(w, sub.initial_strain);
            cell(w, ps.final_strain);
            cell(w, ps.settlement);
            // Any range value other than the two named ones is written as "inside".
            w.put(ps.range == KORVAL_ABOVE_RANGE ? ",above\r\n" : ps.range == KORVAL_BELOW_RANGE ? ",below\r\n" : ",inside\r\n");
        }
    }
    return finished(w, error);
}

}  // namespace korval::cli
