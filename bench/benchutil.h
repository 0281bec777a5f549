/*
 * Benchmark helpers that read a steady clock, pick the middle sample of a run and print one result
 * line comparing a figure with its floor and goal.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

inline double nowSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper
// middle: 1, 2, 3, 4 returns 3.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One line per figure, the form bench/run gathers into its table.
inline void printFigure(const char *name, double value, const char *unit, double floor,
                        const char *floorName, double goal)
{
    const double ratio = floor > 0 ? value / floor : 0;
    char goalText[32] = "-";
    if (goal > 0)
        std::snprintf(goalText, sizeof goalText, "goal %.2fx", goal);
    std::printf("FIGURE|%s|%.3f %s|%s: %.3f %s|%.2fx|%s|%s\n", name, value, unit, floorName, floor,
                unit, ratio, goalText, goal <= 0 ? "" : (ratio <= goal ? "met" : "missed"));
}
