// Fuzzes korval plot's side: the plot data file reader, and for every file
// it accepts the plan view (scales, the triangulation and its contours, the
// label placement, the SVG writer). Whatever the bytes, the reader either
// refuses with a message naming a line or gives values, and the drawing is
// a complete SVG document in well-formed UTF-8 with no number written as
// nan or inf.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plan_view.h"
#include "plot_checks.h"
#include "plot_file.h"
#include "plot_scene.h"

using namespace korval::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    korval::pictures::PlotData data;
    std::string error;
    if (!korval::pictures::parsePlotText(text, "plot.out", data, error)) {
        checkRefusal(error, "plot.out");
        return 0;
    }
    korval::pictures::SceneHeading heading;
    heading.titleLines = {"FUZZ"};
    heading.inputName = "plot.out";
    heading.runDate = "2024-01-01 00:00";
    for (auto units : {korval::pictures::SceneUnits::Us, korval::pictures::SceneUnits::Si}) {
        checkDrawing(korval::pictures::renderPlanView(korval::pictures::planSceneFromPlotData(data, units, heading)), text,
                     "plan view");
    }
    return 0;
}
