// `korval map`: runs the input, computes the settlement map of its site
// through the library (korval/map.h), and writes the map's picture and, on
// request, its grid as JSON and CSV.
#pragma once

#include <string>
#include <vector>

namespace korval::cli {

struct MapOptions {
    std::string input;
    bool spacingGiven = false;
    double spacing = 0.0;
    std::vector<int> nodes;     // NX NY, or empty
    std::vector<double> extent; // X0 Y0 X1 Y1, or empty
    bool marginGiven = false;
    double margin = 0.0;
    int startLayer = 0;         // 0: the start layer most points use
    int threads = 1;
    std::string outputDir;
    std::string json;  // a file, "-" for stdout, empty for none
    std::string csv;   // a file, empty for none
};

// 0 when the map was drawn and written; 2 for a usage error (a parameter
// out of its range, an output that is the input); the engine's status when
// the run ended early; 15 when a file could not be written; 1 when the map
// was cancelled (an interrupt).
int mapCommand(const MapOptions& options);

}  // namespace korval::cli
