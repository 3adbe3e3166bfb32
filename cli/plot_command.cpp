#include "plot_command.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "plot_file.h"
#include "plot_svg.h"

namespace korval::cli {
namespace {

std::string defaultSvgName(const std::string& plotFile) {
    std::size_t slash = plotFile.find_last_of('/');
    std::size_t dot = plotFile.find_last_of('.');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? plotFile.substr(0, dot) : plotFile) + ".svg";
}

}  // namespace

int plotCommand(const std::string& plotFile, const std::string& svgFile, const std::string& units,
                const std::string& title) {
    PlotStyle style;
    if (!parsePlotUnits(units, style.units)) {
        std::cerr << "korval plot: unknown unit system '" << units << "' (use us or si)\n";
        return 1;
    }
    style.title = title;

    std::ifstream in(plotFile, std::ios::binary);
    if (!in) {
        std::cerr << "korval plot: cannot open plot file " << plotFile << "\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::cerr << "korval plot: cannot read plot file " << plotFile << "\n";
        return 1;
    }

    PlotData data;
    std::string error;
    if (!parsePlotText(text, plotFile, data, error)) {
        std::cerr << "korval plot: " << error << "\n";
        return 2;
    }
    for (const std::string& w : data.warnings) std::cerr << "korval plot: warning: " << w << "\n";

    const std::string target = svgFile.empty() ? defaultSvgName(plotFile) : svgFile;
    const std::string svg = renderPlanView(data, style);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (out) out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    if (out) out.close();
    if (!out) {
        std::cerr << "korval plot: cannot write " << target << "\n";
        return 1;
    }
    std::cout << "Plan view written to " << target << " (" << data.areas.size() << " loaded area"
              << (data.areas.size() == 1 ? "" : "s") << ", " << data.points.size() << " settlement point"
              << (data.points.size() == 1 ? "" : "s") << ")\n";
    return 0;
}

}  // namespace korval::cli
