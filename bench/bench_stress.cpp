// The stress phase at full capacity (150 areas, 150 points, 775 sublayers)
// for each kind of area and each kernel set the CPU supports (scalar, sse2,
// avx2, avx512), against the straightforward evaluation, and at the size of
// a typical problem (8 areas, 25 points, 60 sublayers).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/problem_data.h"
#include "platform/channel.h"
#include "straightforward_stress.h"
#include "stress/kernels.h"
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

void runStress(benchmark::State& state, ProblemData& data, const korval::kernels::KernelSet& kernel) {
    for (auto _ : state) {
        korval::computeStressIncreaseWith(data, kernel);
        benchmark::DoNotOptimize(data.stressIncrease[1][2]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(korval::totalAreaCount(data.control)) *
                            data.control.pointCount * data.control.depthPointCount);
}

void fullCapacity(benchmark::State& state, Kind kind, bool grid, const korval::kernels::KernelSet* kernel) {
    auto data = std::make_unique<ProblemData>();
    std::mt19937 random(20240611);
    setProfile(*data, korval::MaxSublayers);
    if (grid)
        gridPoints(*data, korval::MaxPoints);
    else
        scatterPoints(*data, korval::MaxPoints, random);
    fillAreas(*data, kind, korval::MaxAreas, random);
    if (kernel == nullptr)
        runStraightforward(state, *data);
    else
        runStress(state, *data, *kernel);
}

// 8 areas (four rectangles, one of them turned, two circles, two 2:1 areas),
// 25 points on a grid, 60 sublayers.
void typicalProblem(benchmark::State& state, const korval::kernels::KernelSet* kernel) {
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
    if (kernel == nullptr)
        runStraightforward(state, *data);
    else
        runStress(state, *data, *kernel);
}

// Registers every problem for the straightforward evaluation and for each
// kernel set this CPU runs.
void registerAll() {
    struct Shape {
        const char* name;
        Kind kind;
        bool grid;
    };
    const Shape shapes[] = {{"Rectangles", Kind::Rectangles, false},
                            {"RectanglesGridPoints", Kind::Rectangles, true},
                            {"Circles", Kind::Circles, false},
                            {"CirclesGridPoints", Kind::Circles, true},
                            {"TwoToOneAreas", Kind::TwoToOne, false}};
    std::vector<std::pair<std::string, const korval::kernels::KernelSet*>> paths = {{"straightforward", nullptr}};
    for (const char* const* name = korval::kernels::KernelNames; *name != nullptr; ++name)
        if (const auto* set = korval::kernels::kernelsNamed(*name)) paths.emplace_back(*name, set);
    for (const auto& [pathName, set] : paths) {
        for (const Shape& shape : shapes) {
            if (set == nullptr && shape.grid) continue;
            const std::string name = std::string("FullCapacity/") + shape.name + "/" + pathName;
            benchmark::RegisterBenchmark(name.c_str(), [shape, set = set](benchmark::State& state) {
                fullCapacity(state, shape.kind, shape.grid, set);
            })->Unit(benchmark::kMillisecond);
        }
        const std::string name = "TypicalProblem/" + pathName;
        benchmark::RegisterBenchmark(name.c_str(), [set = set](benchmark::State& state) { typicalProblem(state, set); })
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
