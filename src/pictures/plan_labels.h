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

// Free rectangles on the page: a uniform grid of buckets over the frame, so
// that a test touches only the boxes nearby. Boxes partly outside the frame
// are never free.
class LabelRoom {
public:
    explicit LabelRoom(PixelBox frame, double cell = 24.0);
    bool isFree(const PixelBox& b) const;
    void take(const PixelBox& b);

private:
    template <typename F>
    bool forCells(const PixelBox& b, F f) const;
    PixelBox frame_;
    double cell_;
    long nx_, ny_;
    std::vector<PixelBox> boxes_;
    std::vector<std::vector<std::size_t>> buckets_;
};

PlanLabels placePlanLabels(const PlanScene& scene, const PlanLayout& layout);

}  // namespace korval::pictures
