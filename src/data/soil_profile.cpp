/*
 * Builds the computation grid from the layers that were read, all in the one ProblemData passed
 * along. Each layer is first cut into sublayers 0.5 length unit thick. Every sublayer then gets
 * its top, centre and thickness, and the list of depth points is filled. Next comes the overburden
 * pressure at each centre. Last, prepareSoilProfile adds each sublayer's initial strain from its
 * curve. The steps must run in this order: the depth points need the count and bottom depths from
 * the cutting, and the overburden needs the thicknesses from the depth-point step.
 */
#include "data/soil_profile.h"

#include <cmath>

#include "data/curves.h"

namespace korval {

namespace {

constexpr float SublayerThickness = 0.5f;

// Cuts every layer into whole half units from the surface down; a layer's
// remainder below half a unit is lost and later layers start higher.
void divideIntoSublayers(ProblemData& data) {
    data.sublayers[0].bottomDepth = 0.0f;
    int count = 0;
    for (int i = 1; i <= data.control.layerCount; ++i) {
        const SoilLayer& layer = data.layers[static_cast<size_t>(i)];
        // The thickness is this layer's bottom minus the previous entry's bottom, so for i = 1 it
        // is measured from layers[0]. Sublayer bottoms are counted from the surface, not from the
        // layer bottom. For example, a first layer ending at 2.7 gives 5 sublayers reaching 2.5.
        // The 0.2 left over is lost, so the next layer's sublayers start at 2.5.
        const float halves = sublayersOfLayer(layer.bottomDepth - data.layers[static_cast<size_t>(i - 1)].bottomDepth);
        // The reader has made sure that the profile fits the table.
        const int n = halves > 0.0f ? static_cast<int>(std::fmin(halves, static_cast<float>(MaxSublayers))) : 0;
        // Entry 0 is the surface, and sublayers are numbered from 1. Once count reaches
        // MaxSublayers, no later layer gets any sublayer.
        for (int k = 1; k <= n && count < MaxSublayers; ++k) {
            ++count;
            Sublayer& sub = data.sublayers[static_cast<size_t>(count)];
            // Each bottom is the one above plus 0.5, so every bottom depth is a multiple of 0.5.
            sub.bottomDepth = data.sublayers[static_cast<size_t>(count - 1)].bottomDepth + SublayerThickness;
            sub.sublayerNumber = count;
            sub.layer = i;
            sub.unitWeight = layer.unitWeight;
            sub.curveIndex = layer.curveIndex;
            sub.thicknessFactor = layer.thicknessFactor;
        }
    }
    data.control.sublayerCount = count;
}

void placeDepthPoints(ProblemData& data) {
    const int count = data.control.sublayerCount;
    for (int m = 1; m <= count; ++m) {
        Sublayer& sub = data.sublayers[static_cast<size_t>(m)];
        const float above = data.sublayers[static_cast<size_t>(m - 1)].bottomDepth;
        sub.topDepth = above;
        sub.centerDepth = (above + sub.bottomDepth) * 0.5f;
        sub.thickness = sub.bottomDepth - above;
        // The depth points alternate between top and centre: 2m-1 holds sublayer m's top and 2m
        // its centre. With 2 sublayers the points 1 to 5 are 0, 0.25, 0.5, 0.75 and 1.0.
        data.depthPoints[static_cast<size_t>(2 * m - 1)] = sub.topDepth;
        data.depthPoints[static_cast<size_t>(2 * m)] = sub.centerDepth;
    }
    // The last point is the deepest bottom. With no sublayers this is entry 0's depth and the
    // count is 1.
    data.depthPoints[static_cast<size_t>(2 * count + 1)] = data.sublayers[static_cast<size_t>(count)].bottomDepth;
    data.control.depthPointCount = 2 * count + 1;
}

// The weight of the soil above each sublayer centre, half a sublayer at a time.
void computeOverburden(ProblemData& data) {
    const float half = 0.5f * data.control.gravity;
    float accumulated = 0.0f;
    for (int m = 1; m <= data.control.sublayerCount; ++m) {
        Sublayer& sub = data.sublayers[static_cast<size_t>(m)];
        // h is the weight of half a sublayer. The centre's pressure is the weight down to the
        // sublayer top plus h, and the running total then moves on to the bottom. If h is 1 for
        // every sublayer, the centres get 1, 3 and 5.
        const float h = ((sub.unitWeight * half) * sub.thickness) / 1000.0f;
        sub.overburdenPressure = accumulated + h;
        accumulated = sub.overburdenPressure + h;
    }
}

void computeInitialStrains(ProblemData& data) {
    for (int m = 1; m <= data.control.sublayerCount; ++m) {
        Sublayer& sub = data.sublayers[static_cast<size_t>(m)];
        // This uses the curve index copied from the layer, which the header requires to refer to a
        // read curve.
        sub.initialStrain = strainAtPressure(data, sub.curveIndex, sub.overburdenPressure).strain;
    }
}

}  // namespace

float sublayersOfLayer(float thickness) {
    const float whole = std::trunc(thickness);
    const float fraction = thickness - whole;
    // Fractions of 0.5 or more add one half. For example, 1.4 gives 2 and 1.5 gives 3. A negative
    // thickness such as -1.7 gives -2, which the caller treats as no sublayer.
    return fraction >= 0.5f ? 2.0f * whole + 1.0f : 2.0f * whole;
}

void layOutSublayers(ProblemData& data) {
    divideIntoSublayers(data);
    placeDepthPoints(data);
    computeOverburden(data);
}

void prepareSoilProfile(ProblemData& data) {
    layOutSublayers(data);
    computeInitialStrains(data);
}

}  // namespace korval
