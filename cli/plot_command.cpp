#include "plot_command.h"

#include <sys/stat.h>

#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>

#include "output_file.h"
#include "plan_view.h"
#include "plot_file.h"
#include "plot_scene.h"
#include "profile_view.h"
#include "scene_from_json.h"
#include "svg_writer.h"

namespace fs = std::filesystem;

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

// The depth profiles' file beside the plan view's, named as korval run
// names them: plan.svg, plan.profiles.svg.
std::string profilesNameBeside(const std::string& planFile) {
    const fs::path plan(planFile);
    return (plan.parent_path() / (plan.stem().string() + ".profiles.svg")).string();
}

// Why the picture must not be written to target (empty when it may): it is
// the file drawn from, under any name (a link, a hard link, a link to its
// folder), or one of the files to keep, or the other picture; or it is
// something no picture is written to (a FIFO, a folder).
std::string wouldReplace(const Destination& target, const Destination& in, const std::string& kind,
                         const PlotOptions& options, const Destination* other) {
    if (sameDestination(target, in))
        return "the output " + target.name + " is the " + kind + " " + options.plotFile + " itself; name another output with -o";
    for (const std::string& k : options.keep)
        if (sameDestination(target, planDestination(k))) return "the output " + target.name + " is " + k + ", which it must not replace";
    if (other != nullptr && sameDestination(target, *other))
        return "the plan view and the depth profiles would both be written to " + target.name;
    if (target.kind == Destination::Kind::Refused) return refusalText(target);
    return "";
}

std::string plural(std::size_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

int plot(const PlotOptions& options) {
    SceneUnits units = SceneUnits::Us;
    const bool unitsGiven = !options.units.empty();
    if (unitsGiven && !parseSceneUnits(options.units, units)) {
        std::cerr << "korval plot: unknown unit system '" << options.units << "' (use us or si)\n";
        return 2;
    }
    if (!options.pictures.empty() && options.pictures != "plan" && options.pictures != "profiles" && options.pictures != "both") {
        std::cerr << "korval plot: unknown picture '" << options.pictures << "' (use plan, profiles or both)\n";
        return 2;
    }

    // Read whole, then told apart by content: a run's JSON document opens
    // with '{', a plot data file with its LDS record.
    std::string text, error;
    if (!readInputText(options.plotFile, "", 0, text, error)) {
        std::cerr << "korval plot: " << error << "\n";
        return 1;
    }
    struct stat in {};
    const bool haveIn = ::stat(options.plotFile.c_str(), &in) == 0;
    const Destination input = planDestination(options.plotFile);
    const bool json = looksLikeJson(text);
    const std::string kind = json ? "JSON document" : "plot file";
    const std::string pictures = options.pictures.empty() ? (json ? "both" : "plan") : options.pictures;
    const bool drawPlan = pictures != "profiles";
    const bool drawProfiles = pictures != "plan";

    PlanScene plan;
    ProfileScene profiles;
    if (json) {
        RunScenes scenes;
        if (!scenesFromJson(text, options.plotFile, scenes, error)) {
            std::cerr << "korval plot: " << error << "\n";
            return 2;
        }
        // The document says its units; an option that says otherwise is a mistake.
        if (unitsGiven && units != scenes.plan.units) {
            std::cerr << "korval plot: --units " << options.units << " contradicts " << options.plotFile
                      << ", whose run used " << sceneUnitLabels(scenes.plan.units).name << "\n";
            return 2;
        }
        plan = std::move(scenes.plan);
        profiles = std::move(scenes.profiles);
        for (SceneHeading* h : {&plan.heading, &profiles.heading}) {
            if (!options.titleLines.empty()) h->titleLines = options.titleLines;
            if (!options.inputName.empty()) h->inputName = options.inputName;
            if (!options.runDate.empty()) h->runDate = options.runDate;
        }
    } else {
        if (drawProfiles) {
            std::cerr << "korval plot: " << options.plotFile
                      << " is a plot data file, which holds no depth profiles; draw them from the run's JSON document "
                         "(korval run --json FILE)\n";
            return 2;
        }
        if (!unitsGiven) {
            std::cerr << "korval plot: --units is required (us or si): a plot data file does not say which unit system "
                         "its run used\n";
            return 2;
        }
        PlotData data;
        if (!parsePlotText(text, options.plotFile, data, error)) {
            std::cerr << "korval plot: " << error << "\n";
            return 2;
        }
        for (const std::string& w : data.warnings) std::cerr << "korval plot: warning: " << w << "\n";
        SceneHeading heading;
        heading.titleLines = options.titleLines;
        heading.inputName = options.inputName.empty() ? options.plotFile : options.inputName;
        heading.runDate = options.runDate.empty() && haveIn ? utcText(in.st_mtime) : options.runDate;
        plan = planSceneFromPlotData(data, units, heading);
    }

    // -o names the plan view, and the profiles go beside it; a picture
    // drawn alone goes to -o itself.
    const std::string base = options.svgFile.empty() ? defaultSvgName(options.plotFile) : options.svgFile;
    const std::string planTarget = drawPlan ? base : "";
    const std::string profilesTarget =
        !drawProfiles ? "" : drawPlan || options.svgFile.empty() ? profilesNameBeside(base) : base;
    if (drawPlan && drawProfiles && base == "-") {
        std::cerr << "korval plot: -o - takes one picture; choose it with --picture plan or --picture profiles\n";
        return 2;
    }
    const Destination planFile = planDestination(planTarget), profilesFile = planDestination(profilesTarget);
    for (const Destination* target : {&planFile, &profilesFile})
        if (!target->name.empty() && target->name != "-")
            if (const std::string why = wouldReplace(*target, input, kind, options, target == &planFile ? nullptr : &planFile);
                !why.empty()) {
                std::cerr << "korval plot: " << why << "\n";
                return 1;
            }

    int status = 0;
    if (drawPlan) {
        if (planTarget == "-") {
            std::cout << renderPlanView(plan) << std::flush;
            if (!std::cout) status = 1;
        } else if (!writeWholeFile(planFile, renderPlanView(plan), error)) {
            std::cerr << "korval plot: " << error << "\n";
            status = 1;
        } else {
            std::cout << "Plan view written to " << planTarget << " (" << plural(plan.areas.size(), "loaded area") << ", "
                      << plural(plan.points.size(), "settlement point") << ")\n";
        }
    }
    if (drawProfiles) {
        if (profilesTarget == "-") {
            std::cout << renderProfiles(profiles) << std::flush;
            if (!std::cout) status = 1;
        } else if (!writeWholeFile(profilesFile, renderProfiles(profiles), error)) {
            std::cerr << "korval plot: " << error << "\n";
            status = 1;
        } else {
            std::cout << "Depth profiles written to " << profilesTarget << " ("
                      << plural(profiles.points.size(), "settlement point") << ")\n";
        }
    }
    return status;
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
