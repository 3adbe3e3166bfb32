// The problems the benchmarks run: at full capacity (150 circles or 150
// rectangles, 150 points, 775 sublayers) and at the size of a typical
// problem, as input data text.
#pragma once

#include <cstdio>
#include <random>
#include <string>

namespace korval::bench {

inline std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

enum class Kind { Rectangles, Circles, Typical };

// Two layers of clay down to 387.5 (775 sublayers) on one tabulated curve,
// 150 points scattered over a 60 by 60 site and 150 areas of one kind.
inline std::string fullCapacityInput(Kind kind) {
    std::mt19937 random(2026);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    std::string text = "FULL CAPACITY\nBENCHMARK\n1\n2 1 150 150\n1 2.0 120.0 1 1.0\n2 387.5 120.0 1 1.0\n1 4\nCLAY\n";
    text += "0.01 0.01\n1.0 2.0\n4.0 20.0\n12.0 400.0\n";
    for (int j = 1; j <= 150; ++j)
        text += std::to_string(j) + " " + number(uniform(-30, 30)) + " " + number(uniform(-30, 30)) + " 1\n";
    for (int i = 1; i <= 150; ++i) {
        text += "A" + std::to_string(i) + "\n";
        const bool turned = kind == Kind::Rectangles && i % 2 == 0;
        text += std::string(kind == Kind::Circles ? "2 " : "1 ") + number(uniform(-30, 30)) + " " +
                number(uniform(-30, 30)) + " " + number(uniform(1, 12)) + " " + number(uniform(1, 12)) + " " +
                (turned ? number(uniform(0.1, 3.0)) : std::string("0.0")) + " " + number(uniform(0.5, 4.0)) + " " +
                (i % 3 == 0 ? "2.0" : "0.0") + "\n";
    }
    return text + "0\n1\n";
}

// Two layers, two curves, 25 points on a grid, four rectangles (one turned),
// two circles and two 2:1 areas.
inline std::string typicalInput() {
    std::string text = "TYPICAL PROBLEM\nBENCHMARK\n1\n2 2 25 6\n1 10.0 115.0 1 1.0\n2 30.0 125.0 2 1.0\n";
    text += "1 3\nSOFT CLAY\n0.01 0.01\n2.0 2.0\n6.0 8.0\n2 3\nSTIFF CLAY\n0.2 1.0\n0.8 4.0\n2.0 12.0\n";
    for (int j = 0; j < 25; ++j)
        text += std::to_string(j + 1) + " " + number(2.0 * (j % 5) - 4.0) + " " + number(2.0 * (j / 5) - 4.0) + " 1\n";
    text += "F1\n1 0.0 0.0 6.0 4.0 0.0 2.0 0.0\nF2\n1 8.0 0.0 3.0 3.0 0.0 1.5 0.0\n";
    text += "F3\n1 -6.0 5.0 5.0 2.0 0.5 1.0 10.0\nF4\n1 2.0 -7.0 10.0 1.5 0.0 0.8 0.0\n";
    text += "T1\n2 -3.0 -3.0 4.0 0.0 0.0 3.0 0.0\nT2\n2 5.0 6.0 8.0 0.0 0.0 2.5 10.0\n";
    text += "2\n1\n0 0.0 3.0 4.0 4.0 0.0 1.0 3.0 50.0\n0 -4.0 0.0 2.0 6.0 0.0 1.0 3.0 30.0\n";
    return text;
}

inline std::string inputOf(Kind kind) { return kind == Kind::Typical ? typicalInput() : fullCapacityInput(kind); }

}  // namespace korval::bench
