// Fuzzes korval plot's side: the plot data file reader, and for every file
// it accepts the plan view (scales, the triangulation and its contours, the
// label placement, the SVG writer). Whatever the bytes, the reader either
// refuses with a message naming a line or gives values, and the drawing is
// a complete SVG document with no number written as nan or inf.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "plan_view.h"
#include "plot_file.h"
#include "plot_scene.h"

using namespace korval::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    korval::cli::PlotData data;
    std::string error;
    if (!korval::cli::parsePlotText(text, "plot.out", data, error)) {
        if (error.rfind("plot.out", 0) != 0) broken("a refusal that does not name the file: " + error);
        return 0;
    }
    korval::cli::SceneHeading heading;
    heading.titleLines = {"FUZZ"};
    heading.inputName = "plot.out";
    heading.runDate = "2024-01-01 00:00";
    for (auto units : {korval::cli::SceneUnits::Us, korval::cli::SceneUnits::Si}) {
        const std::string svg = korval::cli::renderPlanView(korval::cli::planSceneFromPlotData(data, units, heading));
        if (svg.rfind("<?xml", 0) != 0 && svg.rfind("<svg", 0) != 0) broken("the drawing does not start an SVG document");
        if (svg.find("</svg>") == std::string::npos) broken("the drawing is not a complete SVG document");
        for (const char* word : {"nan", "inf"})
            if (contains(svg, word) && !contains(text, word)) broken(std::string("a number drawn as ") + word);
    }
    return 0;
}
