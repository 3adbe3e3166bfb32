// The stress formulas evaluated as they read, with nothing hoisted, cached or
// shared: the optimized stress phase must give the same bits, and the
// benchmarks measure it against this.
#pragma once

#include <cmath>
#include <cstdint>

#include "data/problem_data.h"
#include "numeric/elementary.h"
#include "stress/influence.h"

namespace reference {

using korval::LoadedArea;
using korval::ProblemData;

// The engine's own sine, arctangents and nothing hoisted: the sines of the
// complete integral's nodes are taken again at every call.
inline double opaque(double v) {
    volatile double held = v;
    return held;
}

inline korval::EllipticIntegrals elliptic(double phi, double m) {
    const double h = phi / 12.0;
    double t[13];
    t[0] = 0.0;
    t[1] = h;
    for (int j = 2; j <= 10; j += 2) {
        t[j] = t[j - 2] + 2.0 * h;
        t[j + 1] = t[j - 1] + 2.0 * h;
    }
    t[12] = 4.0 * h + 2.0 * h + 2.0 * h + 2.0 * h + 2.0 * h;
    const double w[13] = {1, 5, 1, 6, 1, 5, 2, 5, 1, 6, 1, 5, 1};
    double se = 0.0, sf = 0.0;
    for (int j = 0; j < 13; ++j) {
        const double s = korval::numeric::sine(t[j]);
        const double g = std::sqrt(1.0 - m * (s * s));
        se = se + w[j] * g;
        sf = sf + w[j] * (g == 0.0 ? 1.0E+35 : 1.0 / g);
    }
    return {static_cast<double>(0.3f) * h * se, static_cast<double>(0.3f) * h * sf};
}

inline float corner(float m, float n) {
    if ((m + m) * n < 1.0E-7f) return 0.0f;
    const float v = (1.0f + m * m) + n * n;
    const float p = (m * m) * (n * n);
    const float a = (m + m) * n * std::sqrt(v);
    float t = korval::numeric::atanFloat(a / (v - p));
    if (t < 0.0f) t = t + 3.141593f;
    return (a * (v + 1.0f) / ((p + v) * v) + t) / 12.56637f;
}

inline float circle(float radius, float distance, float depth) {
    const double R = radius, r = distance, z = depth;
    const double pi = 3.141592653589793;
    if (r < 1.0E-6) {
        const double q = z * z / (R * R + z * z);
        return static_cast<float>(1.0 - q * std::sqrt(q));
    }
    const double d = R - r;
    const double r1 = d == 0.0 ? z : std::sqrt(d * d + z * z);
    const double r2 = std::sqrt((R + r) * (R + r) + z * z);
    const double mc = (r1 / r2) * (r1 / r2);
    const double m = 1.0 - mc;
    const auto complete = elliptic(opaque(1.5707963267948966), m);
    double beta;
    if (r1 < 1.0E-6 || z == r1)
        beta = opaque(1.5707963267948966);
    else
        beta = korval::numeric::atan2Quadrant(z / r1, std::sqrt(1.0 - (z / r1) * (z / r1)));
    const auto incomplete = elliptic(beta, mc);
    const double lambda = complete.f * incomplete.e - (complete.f - complete.e) * incomplete.f;
    const double base = d < 0.0 ? lambda / pi : d > 0.0 ? 1.0 - lambda / pi : 0.5;
    if (r1 < 1.0E-6) return 0.5f;
    return static_cast<float>(base - z * ((z * z - R * R + r * r) / (r2 * r1)) * complete.e / (r1 * pi));
}

inline float spread(int level, float upper, float lower, float ly, float lx, float depth, float cx, float cy, float x,
             float y) {
    float d;
    if (level == 1) {
        d = depth - upper;
        if (d < 1.0E-5f) return 0.0f;
    } else if (level == 2) {
        const float c = upper + (2.0f * (lower - upper)) / 3.0f;
        const float w = std::trunc(c);
        d = depth - (c - w >= 0.5f ? w + 0.5f : w);
        if (d < -1.0E-9f) return 0.0f;
    } else if (level == 3) {
        d = depth - lower;
        if (d < 1.0E-5f) return 0.0f;
    } else {
        return 0.0f;
    }
    if (x <= cx + 0.5f * (lx + d) && x >= cx + 0.5f * (-lx - d) && y <= cy + 0.5f * (ly + d) &&
        y >= cy + 0.5f * (-ly - d))
        return 1.0f / ((d + ly) * (d + lx));
    return 0.0f;
}

inline float cut3(float v) { return std::trunc(1000.0f * v) / 1000.0f; }
inline float dist(float ax, float ay, float bx, float by) { return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay)); }

inline float rectangleFactor(const LoadedArea& A, float x, float y, float z) {
    const float c = 1.0f / std::sqrt(A.slope * A.slope + 1.0f);
    const float s = A.slope / std::sqrt(A.slope * A.slope + 1.0f);
    const float a = 0.5f * A.lengthX, b = 0.5f * A.lengthY, cx = A.centerX, cy = A.centerY;
    const float x1 = cx - a * c + b * s, y1 = cy - a * s - b * c;
    const float x2 = cx + a * c + b * s, y2 = cy + a * s - b * c;
    const float x3 = cx + a * c - b * s, y3 = cy + a * s + b * c;
    const float x4 = cx - a * c - b * s, y4 = cy - a * s + b * c;
    float e1, e2, f1, f2, L, W;
    if (A.slope == 0.0f) {
        e1 = std::fabs(x - x1);
        e2 = std::fabs(x2 - x);
        f1 = std::fabs(y - y2);
        f2 = std::fabs(y3 - y);
        L = std::fabs(x2 - x1);
        W = std::fabs(y1 - y4);
    } else {
        const float p = -1.0f / A.slope;
        const float c1 = y1 - x1 * A.slope, c2 = y2 - x2 * p, c3 = y - x * p, c4 = y - x * A.slope;
        const float xf1 = (c1 - c3) / (p - A.slope), yf1 = c1 + A.slope * xf1;
        const float xf2 = (c2 - c4) / -(p - A.slope), yf2 = c2 + p * xf2;
        e1 = dist(x1, y1, xf1, yf1);
        e2 = dist(x2, y2, xf1, yf1);
        f1 = dist(x2, y2, xf2, yf2);
        f2 = dist(x3, y3, xf2, yf2);
        L = dist(x1, y1, x2, y2);
        W = dist(x1, y1, x4, y4);
    }
    e1 = cut3(e1), e2 = cut3(e2), f1 = cut3(f1), f2 = cut3(f2), L = cut3(L), W = cut3(W);
    const bool inX = std::fabs(e1 + (e2 - L)) <= 0.05f, inY = std::fabs(f2 - (W - f1)) <= 0.05f;
    const bool b43 = std::fabs((W - f1) + f2) <= 0.05f, b12 = std::fabs((W + f1) - f2) <= 0.05f;
    const bool b23 = std::fabs((L + e2) - e1) <= 0.05f, b14 = std::fabs(e1 - (e2 - L)) <= 0.05f;
    int position;
    if (inX && inY)
        position = 9;
    else if (b43)
        position = b23 ? 3 : (inX ? 2 : 4);
    else if (b12)
        position = b23 ? 6 : (b14 ? 7 : 5);
    else
        position = b14 ? 8 : 1;
    auto C = [z](float e, float f) {
        if (z == 0.0f) return (e > 0.05f && f > 0.05f) ? 0.25f : 0.0f;
        return corner(e / z, f / z);
    };
    switch (position) {
        case 9: return C(e1, f1) + C(e1, f2) + C(e2, f1) + C(e2, f2);
        case 1: return C(e1, f1) + C(e1, f2) - C(e2, f1) - C(e2, f2);
        case 8: return C(e2, f1) + C(e2, f2) - C(e1, f1) - C(e1, f2);
        case 2: return C(e1, f1) + C(e2, f1) - C(e1, f2) - C(e2, f2);
        case 5: return C(e1, f2) + C(e2, f2) - C(e1, f1) - C(e2, f1);
        case 3:
        case 7: return C(e1, f1) + C(e2, f2) - C(e1, f2) - C(e2, f1);
        default: return C(e1, f2) + C(e2, f1) - C(e1, f1) - C(e2, f2);
    }
}

inline void stress(ProblemData& data) {
    const auto& k = data.control;
    for (int j = 1; j <= k.pointCount; ++j)
        for (int d = 1; d <= k.depthPointCount; ++d) data.stressIncrease[j][d] = 0.0f;
    for (int i = 1; i <= k.areaCount + k.twoToOneAreaCount; ++i) {
        const LoadedArea& A = data.areas[i];
        for (int j = 1; j <= k.pointCount; ++j) {
            const float x = data.points[j].x, y = data.points[j].y;
            bool reached = false;
            for (int d = 1; d <= k.depthPointCount; ++d) {
                const float depth = data.depthPoints[d];
                float& cell = data.stressIncrease[j][d];
                if (A.shape == korval::TwoToOneArea) {
                    if (depth - A.elevation < 1.0E-5f) continue;
                    const float ratio = spread(A.spreadLevel, A.upperDepth, A.lowerDepth, A.lengthY, A.lengthX,
                                               depth, A.centerX, A.centerY, x, y);
                    float value = A.load * ratio;
                    if (!reached && ratio > 0.0f) {
                        reached = true;
                        value = 0.0f;
                    }
                    cell += value;
                } else if (A.shape == korval::Circle) {
                    const float R = 0.5f * A.lengthX;
                    float r = std::sqrt((A.centerX - x) * (A.centerX - x) + (A.centerY - y) * (A.centerY - y));
                    if (std::fabs(R - r) < 1.0E-5f) r = R;
                    float z = depth - A.elevation;
                    if (std::fabs(z) < 1.0E-5f) z = 0.0f;
                    if (z < 0.0f) continue;
                    cell += 1.0E-5f * A.load * std::trunc(100000.0f * circle(R, r, z));
                } else {
                    const float z = depth - A.elevation;
                    if (z < 0.0f) continue;
                    cell += 1.0E-5f * A.load * std::trunc(100000.0f * rectangleFactor(A, x, y, z));
                }
            }
        }
    }
}

}  // namespace reference
