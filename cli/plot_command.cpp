#include "plot_command.h"

#include <sys/stat.h>

#include <ctime>
#include <exception>
#include <iostream>
#include <new>

#include "plan_view.h"
#include "plot_file.h"
#include "plot_scene.h"
#include "svg_writer.h"

namespace korval::cli {
namespace {

std::string defaultSvgName(const std::string& plotFile) {
    std::size_t slash = plotFile.find_last_of('/');
    std::size_t dot = plotFile.find_last_of('.');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? plotFile.substr(0, dot) : plotFile) + ".svg";
}

std::string utcText(std::time_t t) {
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return "";
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

int plot(const PlotOptions& options) {
    SceneUnits units;
    if (options.units.empty()) {
        std::cerr << "korval plot: --units is required (us or si): a plot data file does not say which unit system "
                     "its run used\n";
        return 2;
    }
    if (!parseSceneUnits(options.units, units)) {
        std::cerr << "korval plot: unknown unit system '" << options.units << "' (use us or si)\n";
        return 2;
    }

    std::string text, error;
    if (!readPlotText(options.plotFile, text, error)) {
        std::cerr << "korval plot: " << error << "\n";
        return 1;
    }
    struct stat in {};
    bool haveIn = ::stat(options.plotFile.c_str(), &in) == 0;

    PlotData data;
    if (!parsePlotText(text, options.plotFile, data, error)) {
        std::cerr << "korval plot: " << error << "\n";
        return 2;
    }
    for (const std::string& w : data.warnings) std::cerr << "korval plot: warning: " << w << "\n";

    const std::string target = options.svgFile.empty() ? defaultSvgName(options.plotFile) : options.svgFile;
    // The picture never replaces its own data: the same file under another
    // name, a link or a symbolic link is the same device and inode.
    struct stat out {};
    if (target != "-" && ::stat(target.c_str(), &out) == 0) {
        if (haveIn && out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
            std::cerr << "korval plot: the output " << target << " is the plot file " << options.plotFile
                      << " itself; name another output with -o\n";
            return 1;
        }
        for (const std::string& k : options.keep) {
            struct stat other {};
            if (::stat(k.c_str(), &other) == 0 && out.st_dev == other.st_dev && out.st_ino == other.st_ino) {
                std::cerr << "korval plot: the output " << target << " is " << k << ", which it must not replace\n";
                return 1;
            }
        }
    }

    SceneHeading heading;
    heading.titleLines = options.titleLines;
    heading.inputName = options.inputName.empty() ? options.plotFile : options.inputName;
    heading.runDate = options.runDate.empty() && haveIn ? utcText(in.st_mtime) : options.runDate;
    const PlanScene scene = planSceneFromPlotData(data, units, heading);
    const std::string svg = renderPlanView(scene);
    if (target == "-") {
        std::cout << svg << std::flush;
        return std::cout ? 0 : 1;
    }
    if (!writeSvgFile(target, svg, error)) {
        std::cerr << "korval plot: " << error << "\n";
        return 1;
    }
    std::cout << "Plan view written to " << target << " (" << data.areas.size() << " loaded area"
              << (data.areas.size() == 1 ? "" : "s") << ", " << data.points.size() << " settlement point"
              << (data.points.size() == 1 ? "" : "s") << ")\n";
    return 0;
}

}  // namespace

int plotCommand(const PlotOptions& options) {
    try {
        return plot(options);
    } catch (const std::bad_alloc&) {
        std::cerr << "korval plot: not enough memory to draw " << options.plotFile << "\n";
    } catch (const std::exception& e) {
        std::cerr << "korval plot: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "korval plot: unexpected failure\n";
    }
    return 1;
}

int plotCommand(const std::string& plotFile, const std::string& svgFile, const std::string& units, const std::string& title) {
    PlotOptions options;
    options.plotFile = plotFile;
    options.svgFile = svgFile;
    options.units = units;
    if (!title.empty()) options.titleLines.push_back(title);
    return plotCommand(options);
}

}  // namespace korval::cli
