// Fuzzes korval plot's other reader: a run's JSON document, and for every
// document it accepts both pictures (the plan view with its triangulation,
// contours and labels, and the profiles). Whatever the bytes, the reader
// either refuses with one line naming the file or gives scenes, and each
// drawing is a complete SVG document in well-formed UTF-8 with no number
// written as nan or inf.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "plan_view.h"
#include "profile_view.h"
#include "scene_from_json.h"
#include "utf8_text.h"

using namespace korval::fuzz;

namespace {

void checkDrawing(const std::string& svg, const std::string& text, const char* which) {
    const std::string what = std::string("the ") + which;
    if (svg.rfind("<?xml", 0) != 0 && svg.rfind("<svg", 0) != 0) broken(what + " does not start an SVG document");
    if (svg.find("</svg>") == std::string::npos) broken(what + " is not a complete SVG document");
    if (korval::cli::utf8Repaired(svg) != svg) broken(what + " is not well-formed UTF-8");
    for (const char* word : {"nan", "inf"})
        if (contains(svg, word) && !contains(text, word)) broken(what + " draws a number as " + word);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    korval::cli::RunScenes scenes;
    std::string error;
    if (!korval::cli::scenesFromJson(text, "run.json", scenes, error)) {
        if (error.rfind("run.json", 0) != 0) broken("a refusal that does not name the file: " + error);
        if (error.find('\n') != std::string::npos) broken("a refusal of more than one line: " + error);
        return 0;
    }
    checkDrawing(korval::cli::renderPlanView(scenes.plan), text, "plan view");
    checkDrawing(korval::cli::renderProfiles(scenes.profiles), text, "profiles");
    return 0;
}
