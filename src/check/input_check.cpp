/*
 * Checks a problem read from an input data file and turns what it finds into findings (error,
 * warning or note, a code and a one-line text), each tied to the input line it concerns.
 * checkInput first lays out the sublayer grid in the problem's own store when the read had no
 * input error and there are layers. Then a Checker, holding references to the data, its line
 * origins and the read result, runs its passes in a fixed order, appending to one list. The list
 * is sorted by line, and findings with no line come last. When the file could not be opened at
 * all, only the input error is reported.
 */
#include "check/input_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include "check/load_checks.h"
#include "data/curves.h"
#include "data/record_reader.h"
#include "data/soil_profile.h"
#include "data/unit_names.h"
#include "text/field_format.h"
#include "text/plain_real.h"

namespace korval {

namespace {

// Whether area i is in one of the reader's lists of areas that failed.
bool listed(const std::array<int, MaxAreas + 1>& list, int count, int i) {
    // The reader's lists are 1-based, with entry 0 unused. Clamping the count to MaxAreas keeps k
    // inside the array of MaxAreas + 1 entries even when count says more.
    for (int k = 1; k <= std::min(count, MaxAreas); ++k)
        if (list[static_cast<size_t>(k)] == i) return true;
    return false;
}

// A problem read without an input error and with layers gets the sublayer
// grid the profile checks read, laid into its own store.
bool profileLaidOut(const ProblemData& data, const ReadResult& read) {
    // checkInput uses this test to decide whether to call layOutSublayers, and checkProfile uses
    // it to decide whether it may read the sublayers. Sharing one function keeps the two decisions
    // the same.
    return read.outcome != ReadOutcome::InputError && data.control.layerCount > 0;
}


// Plausible ranges. Unit weights as written: buoyant weights below a water
// table (8 kN/m3, 55 lb/ft3) are plausible; a value that looks like the
// other system's unit or like a mass density is not.
constexpr float LightestUS = 20.0f;    // lb/ft3; below it looks like kN/m3
// A U.S. unit weight above this is reported as heavier than any soil, with no hint about the other
// system.
constexpr float HeaviestUS = 160.0f;   // lb/ft3
constexpr float LightestSI = 3.0f;     // kN/m3
// An S.I. weight above 30 and up to 200 gets the hint that it reads like lb/ft3; for example, 120
// is 18.9 kN/m3. Above 200 it is only called heavier than any soil.
constexpr float HeaviestSI = 30.0f;    // kN/m3; above it, up to 200, looks like lb/ft3
// This is tested before either system's range, so 1800 draws the mass-density message and not
// "heavier than any soil".
constexpr float MassDensityLike = 500.0f;  // kg/m3 in either system
// The largest plausible bearing pressure, and the smallest mean pressure
// of a 2:1 area's force over its area.
constexpr float LargestPressureUS = 100.0f;   // ksf
// Both groups use these limits: the first group tests its load against them, and the second group
// tests the mean pressure of its total force over its area.
constexpr float LargestPressureSI = 5000.0f;  // kPa
constexpr float SmallestPressureUS = 0.02f;   // ksf
constexpr float SmallestPressureSI = 1.0f;    // kPa
// Coordinates are held in single precision; a written value that moves by
// half of the third decimal or more has lost digits the distances use.
constexpr double CoordinateTolerance = 0.0005;

// A value in a message: the shortest text that reads back as the same
// float, in plain notation for the magnitudes of soil problems.
std::string num(float value) { return text::plainReal(value); }

// A '*' in the text means the value overflowed the field. Example: 12345.67 needs 8 columns at 2
// decimals, so it does not fit a width of 7.
bool fits(double value, int width, int decimals) {
    return formatFixed(value, width, decimals).find('*') == std::string::npos;
}

// Only trailing blanks and tabs are removed. Leading blanks stay, so a length compared with a
// field width still counts indentation.
std::string trimmed(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(0, end));
}

// Each check appends to out_ in the order run calls them. d_, o_ and r_ are references, so the
// three inputs must outlive the Checker's run.
class Checker {
public:
    // si_ is true only for code 2. Any other code, including an invalid one, is read as U.S.,
    // which matches the header's "the run uses U.S. units".
    Checker(const ProblemData& data, const InputOrigin& origin, const ReadResult& read)
        : d_(data), o_(origin), r_(read), si_(data.control.unitSystem == UnitSystemSI),
          u_(unitNames(data.control.unitSystem)) {}

    std::vector<Finding> run();

private:
    // A line of 0 stands for a finding with no place in the input. run sorts such findings after
    // all the others.
    void add(int32_t line, Severity severity, const char* code, std::string text) {
        out_.push_back(Finding{line, severity, code, std::move(text)});
    }
    void warn(int32_t line, const char* code, std::string text) { add(line, Severity::Warning, code, std::move(text)); }

    std::string rawLine(int32_t line) const {
        return line >= 1 && static_cast<size_t>(line) <= o_.lines.size() ? o_.lines[static_cast<size_t>(line - 1)]
                                                                           : std::string();
    }
    const char* pressure() const { return u_.pressure; }

    void checkInputError();
    void checkHeader();
    void checkText(int32_t line, int width, const std::string& what, const char* where);
    void checkLayers();
    void checkUnitWeight(int i, int32_t line, float w);
    void checkCurves();
    void checkPoints();
    void checkFirstGroup();
    void checkSecondGroup();
    void checkProfile();
    void checkDecimalCommas();
    void checkUnderflow();
    void checkField(int32_t line, double value, int width, int decimals, const std::string& what, const char* where);
    void checkCoordinate(int32_t line, float value, const std::string& what);

    const ProblemData& d_;
    const InputOrigin& o_;
    const ReadResult& r_;
    const bool si_;
    const UnitNames& u_;  // the names of the problem's units
    std::vector<Finding> out_;
};

void Checker::checkInputError() {
    if (r_.outcome != ReadOutcome::InputError) return;
    const InputError& e = r_.error;
    if (e.record.empty())
        add(0, Severity::Error, "input-error", "the input data file cannot be read: " + e.found);
    else
        add(e.line, Severity::Error, "input-error", e.record + ": expected " + e.expected + ", found " + e.found);
}

void Checker::checkText(int32_t line, int width, const std::string& what, const char* where) {
    if (line == 0) return;
    const std::string text = trimmed(rawLine(line));
    if (text.size() <= static_cast<size_t>(width)) return;
    const std::string kept = text.substr(0, static_cast<size_t>(width));
    const std::string tail = kept.size() > 24 ? "..." + kept.substr(kept.size() - 24) : kept;
    warn(line, "text-cut",
         what + " has " + std::to_string(text.size()) + " characters: " + where + " keeps the first " +
             std::to_string(width) + " ('" + tail + "'), the rest is lost");
}

void Checker::checkHeader() {
    checkText(o_.titleLine1, TitleLineWidth, "the first title line", "every report page");
    checkText(o_.titleLine2, TitleLineWidth, "the second title line", "every report page");
    const int32_t units = d_.control.unitSystem;
    const UnitNames &us = unitNames(UnitSystemUS), &si = unitNames(UnitSystemSI);
    // The warning needs both a line for the unit system (nonzero o_.unitSystem) and a code that is
    // neither 1 nor 2.
    if (o_.unitSystem != 0 && units != UnitSystemUS && units != UnitSystemSI)
        warn(o_.unitSystem, "unit-system",
             "unit system " + std::to_string(units) + " is neither 1 (U.S.: " + us.length + ", " + us.pressure + ", " +
                 us.settlement + ") nor 2 (S.I.: " + si.length + ", " + si.pressure + ", " + si.settlement +
                 "): the run uses U.S. units");
}

// The order of tests matters: zero or negative first, then mass-density-like, then the system's
// own range. w is the value as written (o_.unitWeightAsWritten), not the one held in d_.
void Checker::checkUnitWeight(int i, int32_t line, float w) {
    const std::string layer = "layer " + std::to_string(i) + ": unit weight " + num(w);
    const std::string us = unitNames(UnitSystemUS).unitWeight, si = unitNames(UnitSystemSI).unitWeight;
    if (w <= 0.0f) {
        warn(line, "unit-weight",
             layer + (w == 0.0f ? " adds no overburden" : " is negative and takes overburden away") +
                 " (there is no water table: give the buoyant weight below it)");
        return;
    }
    // Example: 1800 is at least 500, so it gets the mass-density message, which gives 17.7 kN/m3
    // or 112 lb/ft3 for 1800 kg/m3.
    if (w >= MassDensityLike) {
        warn(line, "unit-weight",
             layer + " looks like a mass density in kg/m3: the " + (si_ ? "S.I. system reads " : "U.S. system reads ") +
                 u_.unitWeight + " (1800 kg/m3 is " + (si_ ? "17.7 " : "112 ") + u_.unitWeight + ")");
        return;
    }
    if (si_) {
        if (w > HeaviestSI)
            warn(line, "unit-weight",
                 layer + " " + si + " is heavier than any soil" +
                     (w <= 200.0f ? ": it looks like " + us + " (120 " + us + " is 18.9 " + si + ")" : std::string()));
        else if (w < LightestSI)
            warn(line, "unit-weight", layer + " " + si + " is lighter than any soil, even below a water table");
    } else {
        // Example: 18 in U.S. units is below 20, so the message suggests kN/m3 (18 kN/m3 is 115
        // lb/ft3).
        if (w > HeaviestUS)
            warn(line, "unit-weight", layer + " " + us + " is heavier than any soil");
        else if (w < LightestUS)
            warn(line, "unit-weight",
                 layer + " " + us + " is lighter than any soil, even below a water table: it looks like " + si +
                     " (the U.S. system reads " + us + "; 18 " + si + " is 115 " + us + ")");
    }
}

// The loop stops at the first layer whose last value line (of[4]) was not read, because nothing
// after it was read either. For layer 1, entry 0 of d_.layers stands for the surface, as the
// message's wording shows.
void Checker::checkLayers() {
    const int count = std::min(loopCount(d_.control.layerCount), MaxLayers);
    for (int i = 1; i <= count; ++i) {
        const ValueLines& at = o_.layers[static_cast<size_t>(i)];
        if (at.of[4] == 0) break;  // not read completely
        const SoilLayer& layer = d_.layers[static_cast<size_t>(i)];
        const float above = d_.layers[static_cast<size_t>(i - 1)].bottomDepth;
        const float thickness = layer.bottomDepth - above;
        // n is used as a count of half-unit sublayers: the lost rest is thickness - n * 0.5.
        // Example: if n comes back 6 for 3.2, the rest is about 0.2 and draws "half-units". For
        // 3.0, n = 6 leaves 0 and draws nothing.
        const float n = sublayersOfLayer(thickness);
        const std::string name = "layer " + std::to_string(i);
        // Exactly one of the three findings applies: no thickness, thinner than one sublayer, or a
        // leftover past the whole half units.
        if (thickness <= 0.0f) {
            warn(at.of[1], "layer-order",
                 name + ": bottom depth " + num(layer.bottomDepth) + " is not below " +
                     (i == 1 ? std::string("the surface") : "the bottom of layer " + std::to_string(i - 1) + " (" + num(above) + ")") +
                     ": the layer gets no sublayer (give the layers from the top down)");
        } else if (n < 1.0f) {
            warn(at.of[1], "thin-layer",
                 name + " is " + num(thickness) + " thick: a layer thinner than 0.5 gets no sublayer, its unit weight "
                         "and curve are not used, and every later layer starts " + num(thickness) + " higher");
        } else {
            const float rest = thickness - n * 0.5f;
            if (rest != 0.0f)
                warn(at.of[1], "half-units",
                     name + " is " + num(thickness) + " thick, not a whole number of half units: the rest " + num(rest) +
                         " is lost and every later layer starts that much higher");
        }
        // The unit weight is checked even for a layer that drew an order or thickness warning.
        checkUnitWeight(i, at.of[2], o_.unitWeightAsWritten[static_cast<size_t>(i)]);
        if (layer.thicknessFactor <= 0.0f)
            warn(at.of[4], "thickness-factor",
                 name + ": thickness factor " + num(layer.thicknessFactor) +
                     (layer.thicknessFactor == 0.0f ? " makes the layer incompressible"
                                                     : " turns the layer's settlement into heave") +
                     " (1.0 is the normal value)");
    }
}

// The check only warns; the run keeps the value as read. A line of 0 means the value had no line,
// and nothing is said.
void Checker::checkField(int32_t line, double value, int width, int decimals, const std::string& what,
                         const char* where) {
    if (line == 0 || fits(value, width, decimals)) return;
    warn(line, "field-overflow",
         what + " does not fit its field in " + where + " (" + std::to_string(width) + " columns, " +
             std::to_string(decimals) + " decimals) and prints as asterisks there; the run uses the value read");
}

void Checker::checkCurves() {
    const int count = std::min(loopCount(d_.control.curveCount), MaxCurves);
    // Only the pair firstZeroPressure names is reported as ending the run. Other zero pressures
    // get a plain error further down.
    const CurvePair zeroPressure = firstZeroPressure(d_);  // where a run ends with status 13
    for (int j = 1; j <= count; ++j) {
        const CompressibilityCurve& c = d_.curves[static_cast<size_t>(j)];
        const InputOrigin::Curve& at = o_.curves[static_cast<size_t>(j)];
        // A curve whose pair count was not read marks the end of what was read, so the loop stops
        // there.
        if (at.pairCount == 0) break;
        const std::string name = "curve " + std::to_string(j);
        checkText(at.description, DescriptionWidth, name + "'s description", "Table 3");
        // This is reported as an error and not skipped: the pairs the curve can store are still
        // checked below.
        if (c.pairCount > MaxPairsPerCurve)
            add(at.pairCount, Severity::Error, "curve-too-long",
                name + " declares " + std::to_string(c.pairCount) +
                    " pairs: a curve of more than 48 pairs ends the run with status 11, before anything is computed");
        // A curve of fewer than 2 pairs is checked through its slope only. A negative slope is
        // worded as per pressure unit and a positive one as per log cycle. Example: slope 0.00004
        // is shown as 0.004 %, which prints "0.004" and draws the single-significant-digit
        // finding. Slope 0.000004 prints "0.000" and draws the "shows as 0.000" warning.
        if (c.pairCount < 2) {
            if (at.slope == 0 || c.slope == 0.0f) continue;
            const float shown = c.slope * 100.0f;
            // The magnitude is formatted so that a minus sign does not take one of the 6 columns.
            // The printed text is then read back to see what Table 3 would show.
            const std::string text = formatFixed(std::fabs(shown), 6, 3);
            const double printed = textToDouble(text);
            if (text.find('*') != std::string::npos) {
                checkField(at.slope, std::fabs(shown), 6, 3, name + ": slope " + num(shown), "Table 3");
            } else if (printed == 0.0) {
                warn(at.slope, "tiny-slope",
                     name + ": slope " + num(shown) + " % shows as 0.000 in Table 3: slopes are written in percent " +
                         (c.slope < 0.0f ? std::string("per ") + pressure() : std::string("per log cycle")));
            } else if (printed < 0.01) {
                // An S.I. linear slope (percent per kPa) of a stiff soil is
                // that small by nature; elsewhere it suggests a fraction
                // written for a percentage.
                const bool natural = si_ && c.slope < 0.0f;
                // The finding is only a note when it is S.I., where the unit is percent per kPa,
                // and the curve is linear (negative slope). Otherwise it is a warning.
                add(at.slope, natural ? Severity::Note : Severity::Warning, "tiny-slope",
                    name + ": slope " + num(shown) + " % shows with a single significant digit in Table 3 (" +
                        trimmed(text).substr(text.find_first_not_of(' ')) + "): slopes are written in percent " +
                        (c.slope < 0.0f ? std::string("per ") + pressure() : std::string("per log cycle")));
            }
            continue;
        }
        // Pairs beyond the curve's capacity are not stored, so only the stored ones are checked. A
        // pair with no pressure line ends the loop early.
        const int stored = std::min(c.pairCount, MaxPairsPerCurve);
        bool orderTold = false, strainTold = false;
        for (int k = 1; k <= stored; ++k) {
            const auto& lines = at.pairs[static_cast<size_t>(k)];
            if (lines[1] == 0) break;
            const float p = c.pressure[static_cast<size_t>(k)];
            const float f = c.strain[static_cast<size_t>(k)];
            const std::string pair = name + ", pair " + std::to_string(k);
            // The pair firstZeroPressure names is the one a run stops at with status 13. A later
            // zero is never reached, so its message leaves out the status.
            if (j == zeroPressure.curve && k == zeroPressure.pair)
                add(lines[1], Severity::Error, "zero-pressure",
                    pair + ": a pressure of 0.0 ends the run with status 13 (curve pressures must be greater than 0)");
            else if (p == 0.0f)  // past the pair that ends the run: never reached
                add(lines[1], Severity::Error, "zero-pressure",
                    pair + ": a pressure of 0.0 (curve pressures must be greater than 0)");
            else if (p < 0.0f)
                warn(lines[1], "negative-pressure",
                     pair + ": pressure " + num(p) + " is negative: curve pressures must be greater than 0");
            // Strain is held as a fraction and printed in percent, so the field check uses the
            // value times 100.
            checkField(lines[0], static_cast<double>(f * 100.0f), 10, 3, pair + ": strain " + num(f * 100.0f), "Table 3");
            checkField(lines[1], p, 10, 3, pair + ": pressure " + num(p), "Table 3");
            if (k == 1) continue;
            const float before = c.pressure[static_cast<size_t>(k - 1)];
            // Writing !(p > before) also catches NaN. orderTold and strainTold limit each kind of
            // warning to one per curve. Strain order is judged only where the pressures are in
            // order.
            if (!(p > before)) {
                if (!orderTold)
                    warn(lines[1], "pressure-order",
                         pair + ": pressure " + num(p) + " is not above the " + num(before) + " of pair " +
                             std::to_string(k - 1) +
                             ": pressures must increase (the look-up stops at the first pair whose pressure is not "
                             "below the one sought)");
                orderTold = true;
            } else if (f < c.strain[static_cast<size_t>(k - 1)] && !strainTold) {
                warn(lines[0], "strain-order",
                     pair + ": strain " + num(f * 100.0f) + " % is below the " +
                         num(c.strain[static_cast<size_t>(k - 1)] * 100.0f) + " % of pair " + std::to_string(k - 1) +
                         " at a lower pressure: strain cannot fall as pressure rises");
                strainTold = true;
            }
        }
    }
}

// This looks among the line's real-value spans for the one whose text reads back as this float,
// with Fortran D exponents turned into E. Spans that read as another value belong to other fields.
// The function returns after the first match, warned or not, and says nothing when no span
// matches.
void Checker::checkCoordinate(int32_t line, float value, const std::string& what) {
    if (line == 0) return;
    // The value's own text: a real on its line that reads as this float.
    for (const ValueSpan& span : o_.values) {
        if (span.line != line || !span.real) continue;
        std::string text = rawLine(line).substr(static_cast<size_t>(span.begin),
                                                static_cast<size_t>(span.end - span.begin));
        for (char& c : text)
            if (c == 'D' || c == 'd') c = 'E';
        if (textToFloat(text) != value) continue;
        const double written = textToDouble(text);
        // The written text is read in double precision, so the distance measures what the
        // single-precision value lost.
        if (std::fabs(written - static_cast<double>(value)) >= CoordinateTolerance) {
            warn(line, "coordinate-precision",
                 what + " " + text + " is held as " + num(value) +
                     " in single precision: distances lose digits (move the origin near the site)");
        }
        return;
    }
}

// Points are read until the first one whose start-layer line (of[3]) is missing. Example: point
// number 100 overflows its 2 columns and prints as asterisks.
void Checker::checkPoints() {
    const int count = std::min(loopCount(d_.control.pointCount), MaxPoints);
    const int layers = loopCount(d_.control.layerCount);
    for (int i = 1; i <= count; ++i) {
        const ValueLines& at = o_.points[static_cast<size_t>(i)];
        if (at.of[3] == 0) break;
        const SettlementPoint& p = d_.points[static_cast<size_t>(i)];
        const std::string name = "point " + std::to_string(i);
        if (formatInteger(p.pointNumber, 2).find('*') != std::string::npos)
            warn(at.of[0], "field-overflow",
                 name + ": number " + std::to_string(p.pointNumber) +
                     " does not fit its 2 columns in Tables 4 and 7 and prints as asterisks there");
        checkField(at.of[1], p.x, 8, 2, name + ": x " + num(p.x), "Table 4");
        checkField(at.of[2], p.y, 8, 2, name + ": y " + num(p.y), "Table 4");
        checkCoordinate(at.of[1], p.x, name + ": x");
        checkCoordinate(at.of[2], p.y, name + ": y");
        // This is judged only when there are layers; without any, no start layer can be in range.
        if (layers >= 1 && (p.startLayer < 1 || p.startLayer > layers))
            warn(at.of[3], "start-layer",
                 name + ": start layer " + std::to_string(p.startLayer) + " is outside 1 to " + std::to_string(layers) +
                     ": the whole profile is counted, as for start layer 1");
    }
}

void Checker::checkFirstGroup() {
    // ids maps each identifier as kept (cut to 4 characters) to the first area that had it and the
    // text that area wrote. Areas written alike are not reported; only different texts that cut to
    // the same identifier clash.
    const int count = std::min(loopCount(d_.control.areaCount), MaxAreas);
    const int layers = std::min(loopCount(d_.control.layerCount), MaxLayers);
    std::map<std::string, std::pair<int, std::string>> ids;  // as kept -> first area, as written
    for (int i = 1; i <= count; ++i) {
        const ValueLines& at = o_.areas[static_cast<size_t>(i)];
        if (at.of[8] == 0) break;
        const LoadedArea& a = d_.areas[static_cast<size_t>(i)];
        const std::string written = trimmed(rawLine(at.of[0]));
        const std::string kept = trimmed(a.areaId.view());
        const std::string name = "area " + std::to_string(i) + " ('" + kept + "')";
        if (written.size() > static_cast<size_t>(AreaIdWidth))
            warn(at.of[0], "text-cut",
                 "area " + std::to_string(i) + ": identifier '" + written + "' has " + std::to_string(written.size()) +
                     " characters: the report and the plot file keep the first 4 ('" + kept + "')");
        const auto seen = ids.find(kept);
        if (seen == ids.end())
            ids.emplace(kept, std::make_pair(i, written));
        else if (seen->second.second != written)
            warn(at.of[0], "identifier-clash",
                 "area " + std::to_string(i) + ": identifier '" + written + "' and area " +
                     std::to_string(seen->second.first) + "'s '" + seen->second.second + "' both become '" + kept +
                     "' when cut to 4 characters");

        const bool circle = a.shape == Circle;
        // Whether the shape and the level pass is the reader's finding: the
        // rule that ends a run with status 12 is written once, there.
        if (listed(r_.lists.badShape, r_.lists.badShapeCount, i))
            add(at.of[1], Severity::Error, "area-shape",
                name + ": shape code " + std::to_string(a.shape) +
                    " is neither 1 (rectangle) nor 2 (circle): the run ends with status 12");
        // nearest starts at the surface (0) and is replaced only by a strictly closer bottom, so a
        // tie keeps the shallower one. Example: elevation 2.4 with bottoms 2 and 5 gives nearest
        // 2.
        if (listed(r_.lists.notAtBoundary, r_.lists.notAtBoundaryCount, i)) {
            std::string allowed = "0";
            float nearest = 0.0f;
            for (int j = 1; j <= layers; ++j) {
                const float b = d_.layers[static_cast<size_t>(j)].bottomDepth;
                allowed += ", " + num(b);
                if (std::fabs(b - a.elevation) < std::fabs(nearest - a.elevation)) nearest = b;
            }
            add(at.of[8], Severity::Error, "area-level",
                name + ": elevation " + num(a.elevation) +
                    " is neither the surface nor a layer bottom: the run ends with status 12 (allowed: " + allowed +
                    "; nearest: " + num(nearest) + ")");
        }
        // A negative size is the load checks' (the run does not drop it).
        if (a.lengthX == 0.0f)
            warn(at.of[4], "area-size",
                 name + ": " + (circle ? "diameter " : "length in x ") + num(a.lengthX) + " is zero: the area carries no load");
        if (!circle && a.lengthY == 0.0f)
            warn(at.of[5], "area-size", name + ": length in y " + num(a.lengthY) + " is zero: the area carries no load");
        if (a.load <= 0.0f)
            warn(at.of[7], "area-load", name + ": load " + num(a.load) + " " + pressure() + " is not positive");
        else if (a.load > (si_ ? LargestPressureSI : LargestPressureUS))
            warn(at.of[7], "area-load",
                 name + ": load " + num(a.load) + " " + pressure() + " is implausibly large for a bearing pressure" +
                     " (the " + (si_ ? "S.I." : "U.S.") + " system reads " + u_.pressure + ": " +
                     (si_ ? "95000 Pa is 95 " : "2000 psf is 2 ") + u_.pressure + ")");
        // Only rectangles use the slope. A tangent outside 1e-6 .. 1e6 loses precision. A value
        // from 5 to 360 in half steps looks like degrees. Example: 30 turns the rectangle by
        // atan(30) = 88.09 degrees, whereas 30 degrees would be a tangent of 0.57735.
        if (!circle && a.slope != 0.0f) {
            const float s = std::fabs(a.slope);
            if (s < 1.0e-6f || s > 1.0e6f) {
                warn(at.of[6], "area-slope",
                     name + ": slope " + num(a.slope) +
                         " is so " + (s < 1.0e-6f ? "near 0" : "large") +
                         " that the turned rectangle loses its precision in single precision (settlements off by up to 3 "
                         "times): give " + (s < 1.0e-6f ? "0" : "0 and swap the lengths"));
            } else if (s >= 5.0f && s <= 360.0f && std::trunc(s * 2.0f) == s * 2.0f) {
                const std::string angle =
                    printfFixed(std::atan(static_cast<double>(a.slope)) * 180.0 / 3.14159265358979, 2);
                const std::string tangent =
                    printfFixed(std::tan(static_cast<double>(a.slope) * 3.14159265358979 / 180.0), 5);
                warn(at.of[6], "area-slope",
                     name + ": slope " + num(a.slope) + " looks like an angle in degrees: the slope is the tangent (" +
                         num(a.slope) + " degrees is " + tangent + "); as written it turns the rectangle " + angle + " degrees");
            }
        }
        // Each value of the first group has its own field width and decimals, shared by Table 5
        // and the plot file.
        checkField(at.of[2], a.centerX, 9, 2, name + ": centre x " + num(a.centerX), "Table 5 and the plot file");
        checkField(at.of[3], a.centerY, 9, 2, name + ": centre y " + num(a.centerY), "Table 5 and the plot file");
        checkField(at.of[4], a.lengthX, 7, 2, name + ": length in x " + num(a.lengthX), "Table 5 and the plot file");
        checkField(at.of[5], a.lengthY, 8, 2, name + ": length in y " + num(a.lengthY), "Table 5 and the plot file");
        checkField(at.of[6], a.slope, 7, 3, name + ": slope " + num(a.slope), "Table 5 and the plot file");
        checkField(at.of[7], a.load, 7, 3, name + ": load " + num(a.load), "Table 5 and the plot file");
        checkField(at.of[8], a.elevation, 8, 2, name + ": elevation " + num(a.elevation), "Table 5 and the plot file");
        checkCoordinate(at.of[2], a.centerX, name + ": centre x");
        checkCoordinate(at.of[3], a.centerY, name + ": centre y");
    }
}

void Checker::checkSecondGroup() {
    const ControlParameters& c = d_.control;
    // The spread level is noted only when it is out of range and there is no 2:1 area to use it.
    if (o_.spreadLevel != 0 && (c.spreadLevel < 1 || c.spreadLevel > 3) && c.twoToOneAreaCount <= 0)
        add(o_.spreadLevel, Severity::Note, "spread-level",
            "spread level " + std::to_string(c.spreadLevel) + " is not 1, 2 or 3 (unused: there are no 2:1 areas)");
    const int first = loopCount(c.areaCount);
    // 2:1 areas are stored after the first group's, at index first + i. Clamping to MaxAreas -
    // first keeps that index within the store. Their value lines sit at other positions than the
    // first group's.
    const int count = std::min(loopCount(c.twoToOneAreaCount), MaxAreas - first);
    for (int i = 1; i <= count; ++i) {
        const size_t at_ = static_cast<size_t>(first + i);
        const ValueLines& at = o_.areas[at_];
        if (at.of[8] == 0) break;
        const LoadedArea& a = d_.areas[at_];
        const std::string name = "2:1 area " + std::to_string(i);
        if (a.lengthX <= 0.0f)
            warn(at.of[3], "area-size", name + ": length in x " + num(a.lengthX) + " is not positive");
        if (a.lengthY <= 0.0f)
            warn(at.of[4], "area-size", name + ": length in y " + num(a.lengthY) + " is not positive");
        if (a.upperDepth > a.lowerDepth)
            warn(at.of[7], "depth-order",
                 name + ": lower depth " + num(a.lowerDepth) + " is above the upper depth " + num(a.upperDepth));
        // The mean pressure is judged only for a positive load over a positive area, so the
        // division has a nonzero divisor.
        const float area = a.lengthX * a.lengthY;
        if (a.load <= 0.0f) {
            warn(at.of[8], "area-load", name + ": total load " + num(a.load) + " is not positive");
        } else if (area > 0.0f) {
            const float mean = a.load / area;
            const std::string force = std::string(u_.pressure) + " x " + u_.area + " (" + u_.force + ")";
            // Example, S.I.: load 50 over 10 x 10 gives a mean of 0.5 kPa, below 1, while 50
            // itself is a plausible pressure, so the load looks like a pressure. As one it would
            // be 5000 kPa x m2.
            if (mean < (si_ ? SmallestPressureSI : SmallestPressureUS) && a.load <= (si_ ? LargestPressureSI : LargestPressureUS))
                warn(at.of[8], "two-to-one-load",
                     name + ": load " + num(a.load) + " looks like a pressure: a 2:1 area's load is its total force in " +
                         force + ", and " + num(a.load) + " over " + num(a.lengthX) + " x " + num(a.lengthY) + " is only " +
                         num(mean) + " " + pressure() + " (as a pressure it would be " + num(a.load * area) + ")");
            else if (mean > (si_ ? LargestPressureSI : LargestPressureUS))
                warn(at.of[8], "area-load",
                     name + ": total load " + num(a.load) + " over " + num(a.lengthX) + " x " + num(a.lengthY) + " is " +
                         num(mean) + " " + pressure() + ", implausibly large for a bearing pressure");
        }
        checkCoordinate(at.of[1], a.centerX, name + ": centre x");
        checkCoordinate(at.of[2], a.centerY, name + ": centre y");
    }
}

// What needs the sublayer grid: the overburden against the curves' first
// pressures, and the depth each start layer really counts from.
void Checker::checkProfile() {
    // grid points at d_ itself. Its sublayers were filled by layOutSublayers in checkInput, under
    // the same test as here.
    if (!profileLaidOut(d_, r_)) return;
    const ProblemData* grid = &d_;  // laid out by checkInput
    const int sublayers = grid->control.sublayerCount;
    const int points = std::min(loopCount(d_.control.pointCount), MaxPoints);
    if (points == 0 || sublayers == 0) return;

    // The first sublayer any point counts.
    int firstCounted = sublayers + 1;
    // The shallowest sublayer any point counts, taken as at least 1. Sublayers above it do not
    // matter to any point.
    for (int i = 1; i <= points; ++i) firstCounted = std::min(firstCounted, std::max(1, d_.points[static_cast<size_t>(i)].firstSublayer));
    const int layers = std::min(loopCount(d_.control.layerCount), MaxLayers);
    // For each layer whose curve has pairs, only the first counted sublayer of that layer is
    // compared. The loop breaks after that sublayer, warned or not, since deeper ones in the layer
    // have more overburden.
    for (int l = 1; l <= layers; ++l) {
        const int curve = d_.layers[static_cast<size_t>(l)].curveIndex;
        const CompressibilityCurve& c = d_.curves[static_cast<size_t>(curve)];
        if (c.pairCount < 2) continue;
        const float first = c.pressure[1];
        for (int m = std::max(1, firstCounted); m <= sublayers; ++m) {
            const Sublayer& s = grid->sublayers[static_cast<size_t>(m)];
            if (s.layer != l) continue;
            // A zero or negative first pressure is left to checkCurves; this compares only a
            // positive one.
            if (s.overburdenPressure < first && first > 0.0f)
                warn(o_.curves[static_cast<size_t>(curve)].pairs[1][1], "below-curve",
                     "curve " + std::to_string(curve) + ", pair 1: pressure " + num(first) + " is above the overburden " +
                         num(s.overburdenPressure) + " " + pressure() + " of layer " + std::to_string(l) + " at depth " +
                         num(s.centerDepth) +
                         ": the initial strain there is the first pair's, without a pressure-range warning (start the "
                         "curve below the smallest overburden)");
            break;  // the overburden grows with depth within a layer
        }
    }

    // Start layers 2 and below count from the sublayer the rule gives.
    std::map<int, std::vector<int>> byStart;
    for (int i = 1; i <= points; ++i) {
        const SettlementPoint& p = d_.points[static_cast<size_t>(i)];
        if (p.startLayer >= 2 && p.startLayer <= layers) byStart[p.startLayer].push_back(i);
    }
    for (const auto& [start, which] : byStart) {
        const int f = d_.points[static_cast<size_t>(which.front())].firstSublayer;
        std::string who = which.size() == 1 ? "point " : "points ";
        // At most 8 point numbers are named. Example: 11 points give 8 numbers and "and 3 more".
        for (size_t k = 0; k < which.size() && k < 8; ++k)
            who += (k > 0 ? ", " : "") + std::to_string(d_.points[static_cast<size_t>(which[k])].pointNumber);
        if (which.size() > 8) who += " and " + std::to_string(which.size() - 8) + " more";
        const float top = d_.layers[static_cast<size_t>(start - 1)].bottomDepth;
        std::string text = who + " (start layer " + std::to_string(start) + ", whose top is at " + num(top) + "): ";
        // A first sublayer past the last one means the start layer lies below the profile's
        // sublayers, so the point's total is 0. This is a warning, not a note.
        if (f > sublayers) {
            text += "no sublayer is counted (the profile ends at " + num(grid->sublayers[static_cast<size_t>(sublayers)].bottomDepth) +
                    "): the total is 0";
            warn(o_.points[static_cast<size_t>(which.front())].of[3], "start-depth", text);
            continue;
        }
        // Otherwise the note gives the top of sublayer f. When that sublayer belongs to another
        // layer, the layer above, the note says it is included.
        const Sublayer& s = grid->sublayers[static_cast<size_t>(std::max(1, f))];
        text += "the settlement is counted from depth " + num(s.topDepth) + ", the top of sublayer " + std::to_string(s.sublayerNumber);
        if (s.layer != start) text += ", the last sublayer of layer " + std::to_string(s.layer) + ", which is included";
        add(o_.points[static_cast<size_t>(which.front())].of[3], Severity::Note, "start-depth", text);
    }
}

// A digit, a comma and a digit in a record's values: "150,0" reads as the
// two values 150 and 0. Text after a record's last value is a comment and
// is not looked at, unless it follows that value without a blank.
void Checker::checkDecimalCommas() {
    // Only the character right after a real's span is examined: a comma with a digit on each side,
    // after a value with no '.' or exponent. Example: "150,0" is one span "150" and draws "write
    // '150.0'". "1.5,2" is skipped. A comma that ends the line is skipped too.
    for (const ValueSpan& span : o_.values) {
        if (!span.real) continue;
        const std::string line = rawLine(span.line);
        const auto begin = static_cast<size_t>(span.begin), end = static_cast<size_t>(span.end);
        if (end == 0 || end + 1 >= line.size() || line[end] != ',') continue;
        const char before = line[end - 1], after = line[end + 1];
        if (before < '0' || before > '9' || after < '0' || after > '9') continue;
        const std::string value = line.substr(begin, end - begin);
        if (value.find_first_of(".eEdD") != std::string::npos) continue;
        size_t stop = end + 1;
        while (stop < line.size() && line[stop] >= '0' && line[stop] <= '9') ++stop;
        const std::string written = line.substr(begin, stop - begin);
        warn(span.line, "decimal-comma",
             "'" + written + "': a decimal comma reads as two values (" + value + " and " +
                 line.substr(end + 1, stop - end - 1) + "); write '" + value + "." + line.substr(end + 1, stop - end - 1) + "'");
    }
}

// A real too small for single precision ("1e-50") is read as 0 without a
// word from the reader.
void Checker::checkUnderflow() {
    // Example: "1D-50" becomes "1E-50", which reads as 1e-50 in double precision but 0 as a float,
    // so it is warned. A text that reads as exactly 0, or as infinity or NaN, is not warned.
    for (const ValueSpan& span : o_.values) {
        if (!span.real) continue;
        const std::string line = rawLine(span.line);
        const auto begin = static_cast<size_t>(span.begin), end = static_cast<size_t>(span.end);
        if (end <= begin || end > line.size()) continue;
        std::string written = line.substr(begin, end - begin);
        std::string text = written;
        for (char& c : text)
            if (c == 'D' || c == 'd') c = 'E';
        const double exact = textToDouble(text);
        if (exact != 0.0 && std::isfinite(exact) && static_cast<float>(exact) == 0.0f)
            warn(span.line, "underflow",
                 "'" + written + "' is too small for single precision and is read as 0 (the smallest is about 1.4E-45)");
    }
}

// checkInputError always runs. The other passes run unless the file could not be opened, so an
// input error inside a record still lets them check what was read.
std::vector<Finding> Checker::run() {
    checkInputError();
    const bool opened = !(r_.outcome == ReadOutcome::InputError && r_.error.record.empty());
    if (opened) {
        checkHeader();
        checkLayers();
        checkCurves();
        checkPoints();
        checkFirstGroup();
        checkSecondGroup();
        checkLoads(d_, o_, out_);
        checkProfile();
        checkDecimalCommas();
        checkUnderflow();
    }
    std::stable_sort(out_.begin(), out_.end(), [](const Finding& a, const Finding& b) {
        const auto key = [](int32_t line) { return line == 0 ? INT32_MAX : line; };
        return key(a.line) < key(b.line);
    });
    return out_;
}

}  // namespace

// data is non-const because the sublayer grid is laid into it before the checks. The Checker
// itself only reads it.
std::vector<Finding> checkInput(ProblemData& data, const InputOrigin& origin, const ReadResult& read) {
    if (profileLaidOut(data, read)) layOutSublayers(data);
    return Checker(data, origin, read).run();
}

// Other code formats values through the same shortest round-trip text as these messages.
std::string checkNumber(float value) { return num(value); }

}  // namespace korval
