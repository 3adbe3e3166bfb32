#include "plot_command.h"

#include <cctype>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "input_text.h"
#include "korval/pictures.h"
#include "output_file.h"
#include "output_file_os.h"
#include "scene_from_json.h"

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
    if (!os::calendarTime(t, true, tm)) return "";
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
    return buf;
}

// The depth profiles' file beside the plan view's, named as korval run
// names them: plan.svg, plan.profiles.svg.
std::string profilesNameBeside(const std::string& planFile) {
    // The folder as the name gives it, with its own separators.
    const fs::path plan = os::pathOf(planFile);
    const std::string leaf = os::textOf(plan.filename());
    return planFile.substr(0, planFile.size() - leaf.size()) + os::textOf(plan.stem()) + ".profiles.svg";
}

// The depth profiles' page K (2 and on) beside their first page: NAME-K.svg
// beside NAME.svg, so that korval run's INPUT.profiles.svg has its pages
// INPUT.profiles-2.svg and on.
std::string pageNameBeside(const std::string& firstPage, int page) {
    // The folder as the name gives it, with its own separators.
    const fs::path first = os::pathOf(firstPage);
    const std::string leaf = os::textOf(first.filename());
    return firstPage.substr(0, firstPage.size() - leaf.size()) + os::textOf(first.stem()) + "-" + std::to_string(page) +
           os::textOf(first.extension());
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

// The drawing the library made, freed on every path.
struct Drawing : korval_drawing {
    Drawing() : korval_drawing{} {}
    ~Drawing() { korval_drawing_free(this); }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

std::string_view textOf(const korval_buffer& b) { return b.data == nullptr ? std::string_view() : std::string_view(b.data, b.length); }

const char* unitsName(int units) { return units == KORVAL_UNITS_SI ? "S.I. units" : "U.S. units"; }

int plot(const PlotOptions& options) {
    int units = KORVAL_UNITS_OF_SOURCE;
    const bool unitsGiven = !options.units.empty();
    if (unitsGiven) {
        std::string u;
        for (char c : options.units) u += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        units = u == "us" ? KORVAL_UNITS_US : u == "si" ? KORVAL_UNITS_SI : -1;
        if (units < 0) {
            std::cerr << "korval plot: unknown unit system '" << options.units << "' (use us or si)\n";
            return 2;
        }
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
    std::time_t modified = 0;
    const bool haveIn = os::modificationTime(options.plotFile, modified);
    const bool json = pictures::looksLikeJson(text);
    const std::string kind = json ? "JSON document" : "plot file";
    const std::string pictures = options.pictures.empty() ? (json ? "both" : "plan") : options.pictures;
    const bool drawPlan = pictures != "profiles";
    const bool drawProfiles = pictures != "plan";
    if (!json && drawProfiles) {
        std::cerr << "korval plot: " << options.plotFile
                  << " is a plot data file, which holds no depth profiles; draw them from the run's JSON document "
                     "(korval run --json FILE)\n";
        return 2;
    }
    if (!json && !unitsGiven) {
        std::cerr << "korval plot: --units is required (us or si): a plot data file does not say which unit system "
                     "its run used\n";
        return 2;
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

    // The heading: a document's own unless given; for a plot data file the
    // options, the file's name and its modification time.
    std::vector<const char*> titles;
    for (const std::string& t : options.titleLines) titles.push_back(t.c_str());
    const std::string date = !json && options.runDate.empty() && haveIn ? utcText(modified) : options.runDate;
    korval_picture_options o{};
    o.title_lines = titles.data();
    o.title_line_count = static_cast<int>(titles.size());
    o.input_name = options.inputName.empty() ? (json ? nullptr : options.plotFile.c_str()) : options.inputName.c_str();
    o.date = date.empty() ? nullptr : date.c_str();
    o.units = units;
    o.source_name = options.plotFile.c_str();
    Drawing drawing;
    const int which = (drawPlan ? KORVAL_PLAN_VIEW : 0) | (drawProfiles ? KORVAL_DEPTH_PROFILES : 0);
    const int firstPage = options.page > 0 ? options.page : 1;
    int pages = 0;
    // Every page of the profiles to files: drawn with the plan view from the
    // document read once (reading a large document costs more than drawing
    // its pages), held until the names have been checked.
    std::vector<std::string> profilePages;
    const korval_page_fn keepPage = [](int, int, const char* svg, size_t length, void* user) -> int {
        static_cast<std::vector<std::string>*>(user)->emplace_back(svg, length);
        return 0;
    };
    const bool everyPage = json && drawProfiles && options.page == 0 && profilesTarget != "-";
    const int rc = !json      ? korval_draw_plot_data(text.data(), text.size(), &o, &drawing)
                   : everyPage ? korval_draw_document_pages(text.data(), text.size(), which, &o, keepPage, &profilePages, &drawing)
                               : korval_draw_document_page(text.data(), text.size(), which, firstPage, &o, &drawing, &pages);
    text = std::string();
    if (everyPage) pages = static_cast<int>(profilePages.size());
    const bool morePages = everyPage && pages > 1;
    const std::string_view firstProfiles = everyPage && !profilePages.empty() ? std::string_view(profilePages[0]) : textOf(drawing.profiles);
    if (rc == KORVAL_ERROR_ARGUMENT && json && unitsGiven && drawing.units != 0 && drawing.units != units) {
        // The document says its units; an option that says otherwise is a mistake.
        std::cerr << "korval plot: --units " << options.units << " contradicts " << options.plotFile << ", whose run used "
                  << unitsName(drawing.units) << "\n";
        return 2;
    }
    if (rc == KORVAL_ERROR_NO_MEMORY) {
        std::cerr << "korval plot: not enough memory to draw " << options.plotFile << "\n";
        return 1;
    }
    if (rc != KORVAL_OK) {
        std::cerr << "korval plot: " << textOf(drawing.message);
        return 2;
    }
    // A plot data file's values it held as asterisks, as warnings.
    std::string_view warnings = textOf(drawing.message);
    while (!warnings.empty()) {
        const std::size_t end = warnings.find('\n');
        std::cerr << "korval plot: warning: " << warnings.substr(0, end) << "\n";
        warnings.remove_prefix(end == std::string_view::npos ? warnings.size() : end + 1);
    }

    const Destination input = planDestination(options.plotFile);
    const Destination planFile = planDestination(planTarget), profilesFile = planDestination(profilesTarget);
    for (const Destination* target : {&planFile, &profilesFile})
        if (!target->name.empty() && target->name != "-")
            if (const std::string why = wouldReplace(*target, input, kind, options, target == &planFile ? nullptr : &planFile);
                !why.empty()) {
                std::cerr << "korval plot: " << why << "\n";
                return 1;
            }

    // The depth profiles' pages after the first, beside it, checked as the
    // first was.
    std::vector<Destination> pageFiles;
    if (morePages)
        for (int page = 2; page <= pages; ++page) {
            pageFiles.push_back(planDestination(pageNameBeside(profilesTarget, page)));
            const Destination& target = pageFiles.back();
            std::string why = wouldReplace(target, input, kind, options, drawPlan ? &planFile : nullptr);
            if (why.empty() && sameDestination(target, profilesFile)) why = "two pages of the depth profiles would both be written to " + target.name;
            if (!why.empty()) {
                std::cerr << "korval plot: " << why << "\n";
                return 1;
            }
        }
    if (drawProfiles && options.page == 0 && pages > 1 && profilesTarget == "-")
        std::cerr << "korval plot: note: the depth profiles have " << pages
                  << " pages; standard output took the first (--page K for another)\n";

    int status = 0;
    const struct {
        bool drawn;
        const std::string& target;
        const Destination& file;
        std::string_view svg;
        std::string written;
    } outputs[] = {
        {drawPlan, planTarget, planFile, textOf(drawing.plan),
         "Plan view written to " + planTarget + " (" + plural(static_cast<std::size_t>(drawing.area_count), "loaded area") +
             ", " + plural(static_cast<std::size_t>(drawing.point_count), "settlement point") + ")"},
        {drawProfiles, profilesTarget, profilesFile, firstProfiles,
         "Depth profiles written to " + profilesTarget + " (" +
             plural(static_cast<std::size_t>(drawing.point_count), "settlement point") +
             (pages > 1 ? ", page " + std::to_string(firstPage) + " of " + std::to_string(pages) : std::string()) + ")"},
    };
    for (const auto& output : outputs) {
        if (!output.drawn) continue;
        if (output.target == "-") {
            std::cout << output.svg << std::flush;
            if (!std::cout) status = 1;
        } else if (!writeWholeFile(output.file, output.svg, error)) {
            std::cerr << "korval plot: " << error << "\n";
            status = 1;
        } else {
            std::cout << output.written << "\n";
        }
    }
    for (int page = 2; page <= pages && morePages; ++page) {
        const Destination& target = pageFiles[static_cast<std::size_t>(page - 2)];
        if (!writeWholeFile(target, profilePages[static_cast<std::size_t>(page - 1)], error)) {
            std::cerr << "korval plot: " << error << "\n";
            status = 1;
        } else {
            std::cout << "Depth profiles written to " << target.name << " (page " << page << " of " << pages << ")\n";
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
