// The pictures' scenes from a run's JSON document (schema "korval-run/1",
// written by korval run --json): the same scenes the run drew its pictures
// from, so that the pictures drawn again are the run's own, byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "plot_scene.h"

namespace korval::pictures {

struct RunScenes {
    PlanScene plan;
    ProfileScene profiles;
};

// True when text is a JSON document rather than a plot data file: its first
// byte that is not a blank or a line end is '{'.
bool looksLikeJson(std::string_view text);

// Reads the document held in text; name stands for its file in messages.
// Refuses, with false and one line in error that names the file and what was
// expected, a text that is not JSON, a document of another schema, one whose
// run did not end normally (it holds no results to draw), and one that lacks
// a key the pictures need or holds a value of the wrong type there. A null
// where a real is expected is a value that was not a finite number: it stays
// unknown (NaN) in the scenes. Never throws.
bool scenesFromJson(std::string_view text, const std::string& name, RunScenes& out, std::string& error);

}  // namespace korval::pictures
