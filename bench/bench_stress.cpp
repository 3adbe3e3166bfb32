// The stress phase at full capacity (150 areas, 150 points, 775 sublayers)
// for each kind of area, and at the size of a typical problem. The progress
// lines go to /dev/null.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "data/problem_data.h"
#include "platform/channel.h"
#include "straightforward_stress.h"
#include "stress/stress_increase.h"

namespace {

using korval::ProblemData;

void setProfile(ProblemData& data, int sublayers) {
    data.control.sublayerCount = sublayers;
    data.control.depthPointCount = 2 * sublayers + 1;
    for (int k = 1; k <= data.control.depthPointCount; ++k)
        data.depthPoints[static_cast<size_t>(k)] = 0.25f * static_cast<float>(k - 1);
}

// Points scattered over a 60 by 60 site.
void scatterPoints(ProblemData& data, int count, std::mt19937& random) {
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    data.control.pointCount = count;
    for (int j = 1; j <= count; ++j) {
        auto& p = data.points[static_cast<size_t>(j)];
        p.pointNumber = j;
        p.x = coordinate(random);
        p.y = coordinate(random);
    }
}

// Points on a square grid of spacing 2, as a designer lays them out.
void gridPoints(ProblemData& data, int count) {
    data.control.pointCount = count;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int j = 1; j <= count; ++j) {
        auto& p = data.points[static_cast<size_t>(j)];
        p.pointNumber = j;
        p.x = 2.0f * static_cast<float>((j - 1) % side) - static_cast<float>(side);
        p.y = 2.0f * static_cast<float>((j - 1) / side) - static_cast<float>(side);
    }
}

enum class Kind { Rectangles, Circles, TwoToOne };

void fillAreas(ProblemData& data, Kind kind, int count, std::mt19937& random) {
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    std::uniform_real_distribution<float> size(1.0f, 12.0f);
    std::uniform_real_distribution<float> angle(0.1f, 1.4f);
    std::uniform_real_distribution<float> load(0.5f, 4.0f);
    data.control.areaCount = kind == Kind::TwoToOne ? 0 : count;
    data.control.twoToOneAreaCount = kind == Kind::TwoToOne ? count : 0;
    data.control.spreadLevel = 2;
    for (int i = 1; i <= count; ++i) {
        auto& a = data.areas[static_cast<size_t>(i)];
        a.shape = kind == Kind::Rectangles ? korval::Rectangle : kind == Kind::Circles ? korval::Circle : korval::TwoToOneArea;
        a.centerX = coordinate(random);
        a.centerY = coordinate(random);
        a.lengthX = size(random);
        a.lengthY = size(random);
        // Every other rectangle is turned against the axes.
        a.slope = kind == Kind::Rectangles && i % 2 == 0 ? std::tan(angle(random)) : 0.0f;
        a.load = load(random);
        a.elevation = i % 3 == 0 ? 2.0f : 0.0f;
        a.upperDepth = 1.0f;
        a.lowerDepth = 4.0f;
        a.spreadLevel = 2;
    }
}

void runStraightforward(benchmark::State& state, ProblemData& data) {
    for (auto _ : state) {
        reference::stress(data);
        benchmark::DoNotOptimize(data.stressIncrease[1][2]);
        benchmark::ClobberMemory();
    }
}

void runStress(benchmark::State& state, ProblemData& data) {
    for (auto _ : state) {
        korval::computeStressIncrease(data);
        benchmark::DoNotOptimize(data.stressIncrease[1][2]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(korval::totalAreaCount(data.control)) *
                            data.control.pointCount * data.control.depthPointCount);
}

void fullCapacity(benchmark::State& state, Kind kind, bool grid, bool straightforward = false) {
    auto data = std::make_unique<ProblemData>();
    std::mt19937 random(20240611);
    setProfile(*data, korval::MaxSublayers);
    if (grid)
        gridPoints(*data, korval::MaxPoints);
    else
        scatterPoints(*data, korval::MaxPoints, random);
    fillAreas(*data, kind, korval::MaxAreas, random);
    if (straightforward)
        runStraightforward(state, *data);
    else
        runStress(state, *data);
}

void BM_Rectangles(benchmark::State& state) { fullCapacity(state, Kind::Rectangles, false); }
void BM_RectanglesGridPoints(benchmark::State& state) { fullCapacity(state, Kind::Rectangles, true); }
void BM_Circles(benchmark::State& state) { fullCapacity(state, Kind::Circles, false); }
void BM_CirclesGridPoints(benchmark::State& state) { fullCapacity(state, Kind::Circles, true); }
void BM_TwoToOneAreas(benchmark::State& state) { fullCapacity(state, Kind::TwoToOne, false); }
// The same problems through the formulas as they read, for comparison.
void BM_RectanglesStraightforward(benchmark::State& state) { fullCapacity(state, Kind::Rectangles, false, true); }
void BM_CirclesStraightforward(benchmark::State& state) { fullCapacity(state, Kind::Circles, false, true); }

// 8 areas (four rectangles, one of them turned, two circles, two 2:1 areas),
// 25 points on a grid, 60 sublayers.
void BM_TypicalProblem(benchmark::State& state) {
    auto data = std::make_unique<ProblemData>();
    setProfile(*data, 60);
    gridPoints(*data, 25);
    data->control.areaCount = 6;
    data->control.twoToOneAreaCount = 2;
    data->control.spreadLevel = 1;
    const struct {
        int shape;
        float x, y, lx, ly, slope, load, elevation;
    } areas[] = {
        {korval::Rectangle, 0.0f, 0.0f, 6.0f, 4.0f, 0.0f, 2.0f, 0.0f},
        {korval::Rectangle, 8.0f, 0.0f, 3.0f, 3.0f, 0.0f, 1.5f, 0.0f},
        {korval::Rectangle, -6.0f, 5.0f, 5.0f, 2.0f, 0.5f, 1.0f, 2.0f},
        {korval::Rectangle, 2.0f, -7.0f, 10.0f, 1.5f, 0.0f, 0.8f, 0.0f},
        {korval::Circle, -3.0f, -3.0f, 4.0f, 0.0f, 0.0f, 3.0f, 0.0f},
        {korval::Circle, 5.0f, 6.0f, 8.0f, 0.0f, 0.0f, 2.5f, 2.0f},
        {korval::TwoToOneArea, 0.0f, 3.0f, 4.0f, 4.0f, 0.0f, 50.0f, 0.0f},
        {korval::TwoToOneArea, -4.0f, 0.0f, 2.0f, 6.0f, 0.0f, 30.0f, 0.0f},
    };
    int i = 0;
    for (const auto& a : areas) {
        auto& area = data->areas[static_cast<size_t>(++i)];
        area.shape = a.shape;
        area.centerX = a.x;
        area.centerY = a.y;
        area.lengthX = a.lx;
        area.lengthY = a.ly;
        area.slope = a.slope;
        area.load = a.load;
        area.elevation = a.elevation;
        area.upperDepth = 1.0f;
        area.lowerDepth = 3.0f;
        area.spreadLevel = 1;
    }
    runStress(state, *data);
}

BENCHMARK(BM_Rectangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectanglesGridPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Circles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesGridPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoToOneAreas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectanglesStraightforward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CirclesStraightforward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypicalProblem)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
