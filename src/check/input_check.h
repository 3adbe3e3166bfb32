// The checks of an input data file: mistakes the engine accepts without a
// word (it must, for old hosts and stored runs) but that give a plausible
// wrong answer, and what the reader rejects or what ends a run early. Pure
// functions of the problem as read, the places its values came from and the
// reader's outcome; they write nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/input_reader.h"
#include "data/problem_data.h"

namespace korval {

enum class Severity { Note = 0, Warning = 1, Error = 2 };

struct Finding {
    int32_t line = 0;  // the line of the value the finding is about; 0: the end of the file
    Severity severity = Severity::Note;
    std::string code;  // short and stable, e.g. "unit-system"
    std::string text;  // one sentence
};

// Every finding on a problem read with ReadOptions::readToTheEnd and
// ReadOptions::keepText, in the order of their lines (the end of the file
// last). With an input error, the records read completely before it are
// still checked. The first group's shape and level findings are the
// reader's (read.lists). The profile checks lay the sublayer grid
// (layOutSublayers) into data itself, the store of the check's own read;
// nothing else of it changes.
std::vector<Finding> checkInput(ProblemData& data, const InputOrigin& origin, const ReadResult& read);

// A value as the findings write it: the shortest decimal text that reads
// back as the same float.
std::string checkNumber(float value);

}  // namespace korval
