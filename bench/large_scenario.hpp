#pragma once
// Route and service descriptions of any length up to the reader's limit, with
// every kind of line the shipped ones use, at a fixed density per kilometre.
// The same length always gives the same bytes, so timings of different runs
// compare the same work.

#include <cstdint>
#include <string>

namespace sb::bench {

struct GeneratedScenario {
    std::int32_t route_length = 0;
    std::string route;    // Windows-1252, CR LF, ends with "[fine]"
    std::string service;  // same

    // What the text holds, so that a test can find every object in the tables.
    int curves = 0;
    int gradients = 0;
    int zones = 0;
    int speed_boards = 0;
    int signboards = 0;
    int stations = 0;
    int slowdowns = 0;
    int signals = 0;
};

// Largest route the reader takes.
constexpr std::int32_t LargestRoute = 1000000;

// Per kilometre: five curves, twenty gradient lines, two signals, one speed
// board every 10 km, one slowdown every 50 km. Mountain zones, and stations
// and signboards together, scale with the length so that the largest route
// reaches their limits (80 zones; 78 slots).
//
// Every object lands on a segment that is free when the reader gets there and
// leaves room for the reduction points that post-processing adds, so the
// descriptions compile with ErrorCode 0. Lengths below 20000 m are refused
// (std::invalid_argument): there is no room for the fixed objects.
GeneratedScenario generate_scenario(std::int32_t route_length);

}  // namespace sb::bench
