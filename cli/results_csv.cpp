#include "results_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "results_json.h"

namespace korval::cli {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A real as a spreadsheet reads it: empty for a value that is not a number.
std::string cell(float value) {
    const std::string text = jsonReal(value);
    return text == "null" ? std::string() : text;
}

bool writeFile(const std::string& path, const std::string& text, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
    if (std::fclose(f.release()) != 0 || !ok) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

bool writeResultsCsv(korval_run* run, const std::string& pointsFile, const std::string& sublayersFile,
                     std::string& error) {
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) {
        error = "the run has no results";
        return false;
    }
    const bool si = problem.unit_system == 2;
    const std::string l = si ? "_m" : "_ft", p = si ? "_kpa" : "_ksf", s = si ? "_mm" : "_in";
    std::string points = "point,number,x" + l + ",y" + l + ",start_layer,first_sublayer,total_settlement" + s + "\r\n";
    std::string subs = "point,number,sublayer,top" + l + ",center" + l + ",bottom" + l +
                       ",layer,curve,overburden" + p + ",stress_increase" + p + ",final_pressure" + p +
                       ",initial_strain_fraction,final_strain_fraction,settlement" + s + ",range\r\n";
    for (int i = 1; i <= problem.point_count; ++i) {
        korval_point pt{};
        if (korval_run_point(run, i, &pt) != KORVAL_OK) break;
        points += std::to_string(i) + "," + std::to_string(pt.point_number) + "," + cell(pt.x) + "," + cell(pt.y) + "," +
                  std::to_string(pt.start_layer) + "," + std::to_string(pt.first_sublayer) + "," +
                  cell(pt.total_settlement) + "\r\n";
        for (int m = 1; m <= problem.sublayer_count; ++m) {
            korval_sublayer sub{};
            korval_point_sublayer ps{};
            if (korval_run_sublayer(run, m, &sub) != KORVAL_OK || korval_run_point_sublayer(run, i, m, &ps) != KORVAL_OK)
                break;
            subs += std::to_string(i) + "," + std::to_string(pt.point_number) + "," + std::to_string(m) + "," +
                    cell(sub.top_depth) + "," + cell(sub.center_depth) + "," + cell(sub.bottom_depth) + "," +
                    std::to_string(sub.layer) + "," + std::to_string(sub.curve) + "," + cell(sub.overburden_pressure) +
                    "," + cell(ps.average_stress_increase) + "," + cell(ps.final_pressure) + "," +
                    cell(sub.initial_strain) + "," + cell(ps.final_strain) + "," + cell(ps.settlement) + "," +
                    (ps.range == KORVAL_ABOVE_RANGE ? "above" : ps.range == KORVAL_BELOW_RANGE ? "below" : "inside") +
                    "\r\n";
        }
    }
    return writeFile(pointsFile, points, error) && writeFile(sublayersFile, subs, error);
}

}  // namespace korval::cli
