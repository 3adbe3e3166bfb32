// Every kernel set this CPU supports (SSE2, AVX2, AVX-512) against the
// scalar one: random columns of rectangles, circles and 2:1 areas, with the
// special places (zero and tiny sides, repeated sides, depths at the loaded
// level, above it and far below, points on the axis and the rim, points on
// the edge of a widened 2:1 footprint, spread levels outside 1 to 3), and
// whole stress phases at full capacity. The results must be the same bits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/problem_data.h"
#include "stress/influence.h"
#include "stress/kernels.h"
#include "stress/stress_increase.h"

namespace {

using korval::ProblemData;
using korval::kernels::KernelSet;
using korval::kernels::RectangleColumn;
using korval::kernels::SpreadColumn;

std::vector<const KernelSet*> vectorSets() {
    std::vector<const KernelSet*> sets;
    for (const char* const* name = korval::kernels::KernelNames; *name != nullptr; ++name)
        if (std::strcmp(*name, "scalar") != 0)
            if (const KernelSet* set = korval::kernels::kernelsNamed(*name)) sets.push_back(set);
    return sets;
}

const KernelSet& scalar() { return *korval::kernels::kernelsNamed("scalar"); }

bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TEST(Kernels, TheScalarSetAlwaysExistsAndTheChosenOneRunsHere) {
    ASSERT_NE(korval::kernels::kernelsNamed("scalar"), nullptr);
    EXPECT_EQ(korval::kernels::kernelsNamed("no such set"), nullptr);
    const KernelSet& active = korval::kernels::activeKernels();
    EXPECT_EQ(korval::kernels::kernelsNamed(active.name), &active) << "the chosen set is one the CPU supports";
    if (const char* wanted = std::getenv("KORVAL_KERNELS"))
        if (korval::kernels::kernelsNamed(wanted) != nullptr) {
            EXPECT_STREQ(active.name, wanted);
        }
#if !defined(KORVAL_SCALAR_ONLY) && defined(__x86_64__)
    // SSE2 is the x86-64 baseline; a wider set only where the CPU has it.
    EXPECT_NE(korval::kernels::kernelsNamed("sse2"), nullptr);
    EXPECT_EQ(korval::kernels::kernelsNamed("avx512") != nullptr,
              __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                  __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"));
#endif
}

// The shared library's machine code: instructions beyond the x86-64 baseline
// (VEX and EVEX encodings, ymm and zmm registers) appear only in the
// functions of the kernel set built for them, AVX-512 registers only in the
// AVX-512 set, and no fused multiply-add anywhere. A kernel compiled for a
// wider set that the linker merged into a baseline caller would show here.
TEST(Kernels, WideInstructionsStayInTheirOwnKernelSet) {
#if defined(KORVAL_SCALAR_ONLY) || !defined(__x86_64__)
    GTEST_SKIP() << "no vector kernels in this build";
#else
    const std::string command = std::string("objdump -d --no-show-raw-insn -C '") + KORVAL_LIBRARY_PATH + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string function;
    int lines = 0, wide = 0;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        const std::string line(buffer);
        ++lines;
        if (!line.empty() && line.back() == '\n' && line.find(">:") != std::string::npos && line[0] != ' ') {
            function = line;
            continue;
        }
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string instruction = line.substr(tab + 1);
        const bool avx512 = function.find("kernels::avx512::") != std::string::npos;
        const bool avx2 = function.find("kernels::avx2::") != std::string::npos;
        const bool vex = instruction.rfind("v", 0) == 0;
        EXPECT_EQ(instruction.find("vfm"), std::string::npos) << function << instruction;
        EXPECT_EQ(instruction.find("vfnm"), std::string::npos) << function << instruction;
        if (vex) ++wide;
        if (!avx512) {
            EXPECT_EQ(instruction.find("zmm"), std::string::npos) << function << instruction;
            EXPECT_EQ(instruction.find("{%k"), std::string::npos) << function << instruction;
            if (!avx2) {
                EXPECT_FALSE(vex) << function << instruction;
            }
        }
        if (HasFailure()) break;
    }
    const int status = pclose(pipe);
    if (lines == 0 || status != 0) GTEST_SKIP() << "objdump is not available";
    EXPECT_GT(wide, 0) << "the vector kernels are in the library";
#endif
}

// Depth points 0, 0.25, ... as a profile cut into half-unit sublayers has.
std::vector<float> depthPoints(int count) {
    std::vector<float> depth(static_cast<size_t>(count) + 1);
    for (int k = 1; k <= count; ++k) depth[static_cast<size_t>(k)] = 0.25f * static_cast<float>(k - 1);
    return depth;
}

TEST(Kernels, RandomRectangleColumnsGiveTheScalarBits) {
    std::mt19937 random(151);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (const KernelSet* set : vectorSets()) {
        for (int n = 0; n < 3000; ++n) {
            RectangleColumn column;
            for (int l = 0; l < 4; ++l) {
                const float sides[] = {0.0f, 0.001f, 0.05f, uniform(0.0f, 0.06f), uniform(0.0f, 40.0f),
                                       uniform(0.0f, 3.0f), 1.0e-6f};
                column.e[l] = sides[random() % 7];
                column.f[l] = sides[random() % 7];
            }
            if (n % 3 == 0) column.e[2] = column.e[0], column.f[2] = column.f[0];
            if (n % 5 == 0) column.f[1] = column.e[0];
            column.inside = n % 2 == 0;
            column.scaledLoad = 1.0E-5f * uniform(-2.0f, 10.0f);
            const float levels[] = {0.0f, 2.0f, 0.3f, uniform(0.0f, 190.0f), 1000.0f};
            column.elevation = levels[random() % 5];
            // Column lengths that leave every remainder of a vector.
            const int count = 1 + static_cast<int>(random() % 80);
            const std::vector<float> depth = depthPoints(count);
            std::vector<float> expected(static_cast<size_t>(count) + 1), got;
            for (int k = 1; k <= count; ++k) expected[static_cast<size_t>(k)] = uniform(-1.0f, 1.0f);
            got = expected;
            scalar().rectangle(column, depth.data(), count, expected.data());
            set->rectangle(column, depth.data(), count, got.data());
            for (int k = 1; k <= count; ++k)
                ASSERT_TRUE(sameBits(got[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]))
                    << set->name << " depth point " << k << ": " << got[static_cast<size_t>(k)] << " against "
                    << expected[static_cast<size_t>(k)] << " (case " << n << ")";
        }
    }
}

TEST(Kernels, RandomCircleColumnsGiveTheScalarBits) {
    std::mt19937 random(152);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (const KernelSet* set : vectorSets()) {
        for (int n = 0; n < 1500; ++n) {
            const float radius = uniform(0.1f, 10.0f);
            // On the axis, on the rim, just inside and outside it, inside,
            // outside.
            const float rs[] = {0.0f, radius, uniform(0.0f, radius), uniform(radius, 40.0f), 3.0e-7f,
                                radius * 0.99999f, radius * 1.00001f};
            const float r = rs[n % 7];
            const int count = 1 + static_cast<int>(random() % 40);
            std::vector<float> z(static_cast<size_t>(count) + 1);
            for (int k = 1; k <= count; ++k) {
                // Above the level, at it, just below, far below (where r1
                // comes out equal to z).
                const float depths[] = {-uniform(0.0f, 3.0f), 0.0f, uniform(0.0f, 0.01f), uniform(0.0f, 50.0f),
                                        uniform(1.0e3f, 1.0e6f), 0.25f * static_cast<float>(k)};
                z[static_cast<size_t>(k)] = depths[random() % 6];
            }
            std::vector<float> expected(static_cast<size_t>(count) + 1, 0.0f), got = expected;
            scalar().circle(radius, r, z.data(), count, expected.data());
            set->circle(radius, r, z.data(), count, got.data());
            for (int k = 1; k <= count; ++k) {
                if (z[static_cast<size_t>(k)] < 0.0f) continue;  // not computed
                ASSERT_TRUE(sameBits(got[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]))
                    << set->name << " R " << radius << " r " << r << " z " << z[static_cast<size_t>(k)] << ": "
                    << got[static_cast<size_t>(k)] << " against " << expected[static_cast<size_t>(k)];
            }
        }
    }
}

TEST(Kernels, RandomSpreadColumnsGiveTheScalarBits) {
    std::mt19937 random(154);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Depths on the profile's quarter-unit grid, so that reference depths
    // and levels fall on depth points as often as between them.
    auto onGrid = [&](float lo, float hi) { return std::round(uniform(lo, hi) * 4.0f) / 4.0f; };
    for (const KernelSet* set : vectorSets()) {
        for (int n = 0; n < 6000; ++n) {
            // Column lengths that leave every remainder of a vector.
            const int count = 1 + pick(80);
            const std::vector<float> depth = depthPoints(count);
            const float deepest = depth[static_cast<size_t>(count)];

            SpreadColumn column;
            const int32_t levels[] = {1, 2, 3, 1, 2, 3, 0, 4, -1};
            column.spreadLevel = levels[pick(9)];
            column.upperDepth = pick(2) == 0 ? onGrid(0.0f, deepest) : uniform(0.0f, deepest);
            column.lowerDepth = column.upperDepth + (pick(2) == 0 ? onGrid(0.0f, 10.0f) : uniform(0.0f, 10.0f));
            // Zero-size areas, a zero side, tiny sides, ordinary ones.
            const float sizes[] = {0.0f, 1.0e-6f, onGrid(0.25f, 12.0f), uniform(0.0f, 12.0f), uniform(0.0f, 0.1f)};
            column.lengthX = sizes[pick(5)];
            column.lengthY = pick(4) == 0 ? column.lengthX : sizes[pick(5)];
            column.centerX = onGrid(-10.0f, 10.0f);
            column.centerY = onGrid(-10.0f, 10.0f);
            const float loads[] = {uniform(0.5f, 500.0f), uniform(-50.0f, 50.0f), 0.0f, -0.0f};
            column.load = loads[pick(4)];
            // At ground level, at a depth point (the first loaded one), just
            // off one, between them, below them all.
            const float elevations[] = {0.0f, depth[static_cast<size_t>(1 + pick(count))],
                                        depth[static_cast<size_t>(1 + pick(count))] + 5.0e-6f,
                                        uniform(0.0f, deepest), deepest + 1.0f};
            column.elevation = elevations[pick(5)];

            // The point: under the centre, on an edge or a corner of the
            // footprint widened to some depth point (exactly, or one float
            // outside), anywhere.
            const float reference = korval::spreadReferenceDepth(column.spreadLevel == 0 || column.spreadLevel > 3
                                                                     ? 1
                                                                     : column.spreadLevel,
                                                                 column.upperDepth, column.lowerDepth);
            const float d = depth[static_cast<size_t>(1 + pick(count))] - reference;
            const float east = column.centerX + 0.5f * (column.lengthX + d);
            const float west = column.centerX + 0.5f * (-column.lengthX - d);
            const float north = column.centerY + 0.5f * (column.lengthY + d);
            const float south = column.centerY + 0.5f * (-column.lengthY - d);
            switch (pick(6)) {
                case 0: column.x = column.centerX, column.y = column.centerY; break;
                case 1: column.x = pick(2) == 0 ? east : west, column.y = column.centerY; break;
                case 2: column.x = column.centerX, column.y = pick(2) == 0 ? north : south; break;
                case 3: column.x = pick(2) == 0 ? east : west, column.y = pick(2) == 0 ? north : south; break;
                case 4:
                    column.x = std::nextafter(east, 1.0e9f);
                    column.y = std::nextafter(south, -1.0e9f);
                    break;
                default: column.x = uniform(-40.0f, 40.0f), column.y = uniform(-40.0f, 40.0f); break;
            }

            // What the column adds to: sums of either sign, and zeros of
            // both signs (a zero added to -0 is +0).
            std::vector<float> expected(static_cast<size_t>(count) + 1), got;
            for (int k = 1; k <= count; ++k) {
                const float starts[] = {0.0f, -0.0f, uniform(-1.0f, 1.0f)};
                expected[static_cast<size_t>(k)] = starts[pick(3)];
            }
            got = expected;
            scalar().spread(column, depth.data(), count, expected.data());
            set->spread(column, depth.data(), count, got.data());
            for (int k = 1; k <= count; ++k)
                ASSERT_TRUE(sameBits(got[static_cast<size_t>(k)], expected[static_cast<size_t>(k)]))
                    << set->name << " depth point " << k << " of " << count << ": " << got[static_cast<size_t>(k)]
                    << " against " << expected[static_cast<size_t>(k)] << " (case " << n << ", level "
                    << column.spreadLevel << ", point " << column.x << " " << column.y << ")";
        }
    }
}

// Only the first depth point whose ratio is positive is withheld, wherever
// in a vector it falls; every set, the scalar one too, against the rule.
TEST(Kernels, SpreadWithholdsOnlyTheFirstPositiveDepthPoint) {
    const std::vector<float> depth = depthPoints(70);
    std::vector<const KernelSet*> sets = vectorSets();
    sets.push_back(&scalar());
    for (const KernelSet* set : sets) {
        for (int first = 1; first <= 40; ++first) {
            // Level 1 from the depth of depth point `first`: d is 0 there
            // (not yet counted), 0.25 at the next one (the first positive
            // ratio, withheld), under the centre of a 2 by 3 area of 60.
            SpreadColumn column;
            column.spreadLevel = 1;
            column.upperDepth = depth[static_cast<size_t>(first)];
            column.lowerDepth = column.upperDepth + 2.0f;
            column.lengthX = 2.0f;
            column.lengthY = 3.0f;
            column.load = 60.0f;
            std::vector<float> stress(depth.size(), 0.0f);
            set->spread(column, depth.data(), 70, stress.data());
            for (int k = 1; k <= 70; ++k) {
                const float d = depth[static_cast<size_t>(k)] - column.upperDepth;
                const float share = k <= first + 1 ? 0.0f : 60.0f * (1.0f / ((d + 3.0f) * (d + 2.0f)));
                ASSERT_TRUE(sameBits(stress[static_cast<size_t>(k)], share))
                    << set->name << " first " << first << " depth point " << k << ": "
                    << stress[static_cast<size_t>(k)] << " against " << share;
            }
        }
    }
}

// 150 areas (rectangles, half of them turned, and circles; or, with
// twoToOne, fewer of those and that many 2:1 areas of every spread level),
// 150 points and 775 sublayers.
std::unique_ptr<ProblemData> fullCapacity(int twoToOne) {
    auto data = std::make_unique<ProblemData>();
    std::mt19937 random(153);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    data->control.sublayerCount = korval::MaxSublayers;
    data->control.depthPointCount = 2 * korval::MaxSublayers + 1;
    for (int k = 1; k <= data->control.depthPointCount; ++k)
        data->depthPoints[static_cast<size_t>(k)] = 0.25f * static_cast<float>(k - 1);
    data->control.areaCount = korval::MaxAreas - twoToOne;
    data->control.twoToOneAreaCount = twoToOne;
    for (int i = 1; i <= korval::MaxAreas; ++i) {
        auto& a = data->areas[static_cast<size_t>(i)];
        a.shape = i > data->control.areaCount ? korval::TwoToOneArea : i % 2 == 0 ? korval::Circle : korval::Rectangle;
        a.centerX = std::round(uniform(-30.0f, 30.0f) * 4.0f) / 4.0f;
        a.centerY = std::round(uniform(-30.0f, 30.0f) * 4.0f) / 4.0f;
        a.lengthX = std::round(uniform(1.0f, 12.0f) * 4.0f) / 4.0f;
        a.lengthY = uniform(1.0f, 12.0f);
        a.slope = i % 4 == 1 ? std::tan(uniform(0.1f, 1.4f)) : 0.0f;
        a.load = uniform(0.5f, 4.0f);
        a.elevation = i % 3 == 0 ? 2.0f : i % 3 == 1 ? 0.0f : 0.3f;
        a.spreadLevel = 1 + i % 3;
        a.upperDepth = std::round(uniform(0.0f, 6.0f) * 4.0f) / 4.0f;
        a.lowerDepth = a.upperDepth + uniform(0.0f, 8.0f);
    }
    data->control.pointCount = korval::MaxPoints;
    for (int j = 1; j <= korval::MaxPoints; ++j) {
        auto& p = data->points[static_cast<size_t>(j)];
        p.pointNumber = j;
        // Every third point on a grid that meets the areas' centres and rims.
        p.x = j % 3 == 0 ? std::round(uniform(-30.0f, 30.0f)) : uniform(-30.0f, 30.0f);
        p.y = j % 3 == 0 ? std::round(uniform(-30.0f, 30.0f)) : uniform(-30.0f, 30.0f);
    }
    return data;
}

TEST(Kernels, FullCapacityGivesTheScalarBits) {
    const auto sets = vectorSets();
    if (sets.empty()) GTEST_SKIP() << "no vector kernels in this build";
    // Rectangles and circles only, then 2:1 areas after a few of them.
    for (const int twoToOne : {0, 140}) {
        auto expected = fullCapacity(twoToOne);
        korval::computeStressIncreaseWith(*expected, scalar());
        for (const KernelSet* set : sets) {
            auto got = fullCapacity(twoToOne);
            korval::computeStressIncreaseWith(*got, *set);
            int mismatches = 0;
            for (int j = 1; j <= korval::MaxPoints; ++j)
                for (int k = 1; k <= expected->control.depthPointCount; ++k) {
                    const float a = got->stressIncrease[static_cast<size_t>(j)][static_cast<size_t>(k)];
                    const float b = expected->stressIncrease[static_cast<size_t>(j)][static_cast<size_t>(k)];
                    if (!sameBits(a, b) && ++mismatches <= 5)
                        ADD_FAILURE() << set->name << " with " << twoToOne << " 2:1 areas, point " << j
                                      << " depth point " << k << ": " << a << " against " << b;
                }
            EXPECT_EQ(mismatches, 0) << set->name << " with " << twoToOne << " 2:1 areas";
        }
    }
}

}  // namespace
