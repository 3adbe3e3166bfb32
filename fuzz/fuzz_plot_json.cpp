// Fuzzes korval plot's other reader: a run's JSON document, and for every
// document it accepts both pictures (the plan view with its triangulation,
// contours and labels, and the profiles). Whatever the bytes, the reader
// either refuses with one line naming the file or gives scenes, and each
// drawing is a complete SVG document in well-formed UTF-8 with no number
// written as nan or inf.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plan_view.h"
#include "plot_checks.h"
#include "profile_view.h"
#include "scene_from_json.h"

using namespace korval::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    korval::pictures::RunScenes scenes;
    std::string error;
    if (!korval::pictures::scenesFromJson(text, "run.json", scenes, error)) {
        checkRefusal(error, "run.json");
        return 0;
    }
    checkDrawing(korval::pictures::renderPlanView(scenes.plan), text, "plan view");
    checkDrawing(korval::pictures::renderProfiles(scenes.profiles), text, "profiles");
    return 0;
}
