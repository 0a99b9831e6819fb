#pragma once
// Random description pairs that go where a decompiler loses information:
// touching and overlapping curves, curves from metre 0 and 1 and into the
// run-out, profiles that change in the last segments, positions halfway
// between two segments, signals of every sx and dx, short slowdowns, zones
// 150 m apart, objects under a station's marker, reduction points at 180,
// texts that need quotes.

#include <cstdint>
#include <string>

namespace sb::test {

struct DescriptionPair {
    std::string route, service;  // Windows-1252, CR LF
};

DescriptionPair generate_descriptions(std::uint32_t seed);

}  // namespace sb::test
