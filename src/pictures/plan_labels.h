// Where the plan view's labels go. Settlement values are the result and
// are placed first; an area label goes where it hides no value and no
// marker, with its name alone where the whole label does not fit, or is left
// out; contour labels take what room is left. Every label
// stays inside the frame.
#pragma once

#include <string>
#include <vector>

#include "plan_layout.h"
#include "plot_scene.h"

namespace korval::pictures {

struct LabelLine {
    std::string text;
    double size;
    bool bold;
    const char* fill;
};

struct PlacedLabel {
    std::vector<LabelLine> lines;  // centred in box, top to bottom
    PixelBox box;
    std::size_t item = 0;          // the point, area or contour it belongs to
};

struct PlacedContourLabel {
    std::string text;
    double x, y, angle;            // centre and direction along its line, degrees
    double size;
};

struct PlanLabels {
    std::vector<PlacedLabel> points;
    std::vector<PlacedLabel> areas;
    std::vector<PlacedContourLabel> contours;
    std::size_t pointsWithoutNumber = 0;  // value shown, number left out for room
    std::size_t pointsOmitted = 0;        // no room even for the value
    std::size_t areasNameOnly = 0;          // area labels that show the name alone, for room
    std::vector<std::string> areasOmitted;  // names of areas whose label found no room
};

// Boxes of one size, all known at once (the points' markers), that may
// overlap each other without limit: coincident points stack their markers
// on one spot. Sorted by x, and each aligned run of 2^k of them by y, so
// that whether a box overlaps any of them takes O(log^2 n) however they lie.
class MarkerIndex {
public:
    // False, keeping nothing, when the boxes are not of one size (their
    // sides would not sort together).
    bool build(std::vector<PixelBox> boxes);
    bool overlapsAny(const PixelBox& b) const;

private:
    std::vector<std::vector<PixelBox>> levels_;  // level k: runs of 2^k boxes of the x order, sorted by y
};

// Free rectangles on the page: the markers in their index, the labels (which
// never overlap each other) in a uniform grid of buckets over the frame, so
// that a test touches only the boxes nearby: placing n labels takes
// O(n log^2 n) even when every marker is on one spot. Boxes partly outside
// the frame are never free.
class LabelRoom {
public:
    explicit LabelRoom(PixelBox frame, double cell = 24.0);
    bool isFree(const PixelBox& b) const;
    void take(const PixelBox& b);
    // The markers, before any label is placed.
    void takeMarkers(std::vector<PixelBox> boxes);

private:
    template <typename F>
    bool forCells(const PixelBox& b, F f) const;
    PixelBox frame_;
    double cell_;
    long nx_, ny_;
    std::vector<PixelBox> boxes_;
    std::vector<std::vector<std::size_t>> buckets_;
    MarkerIndex markers_;
};

PlanLabels placePlanLabels(const PlanScene& scene, const PlanLayout& layout);

}  // namespace korval::pictures
