#pragma once
// A compiled scenario back to the two descriptions that compile to it: the
// tables are decoded, written out as descriptions, and those are compiled in
// memory as `compile` compiles them; only a byte-identical result counts.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/tables.hpp"

namespace sb::tool {

struct CompiledScenario {
    Text name, train;                // Windows-1252: the names the files were compiled with
    std::string dat, sim;            // the segment and scenario files
    std::optional<std::string> plan;  // the track plan, when the folder has one
    std::string dat_name, sim_name, plan_name;  // file names (UTF-8), for the descriptions' first comment
};

// Something of the compiled files that the descriptions do not reproduce.
struct Unreproducible {
    std::string where;  // "segmento 377", "slot 85", "planimetria, metro 1200", "file .sim"
    std::string what;   // the field and the reason, Italian
};

struct ByteDifference {
    std::string file;         // file name (UTF-8)
    std::size_t offset = 0;
    int expected = -1, got = -1;  // -1: the file ends before this byte
};

struct Decompilation {
    std::string route, service;  // Windows-1252, CR LF; empty when the files could not be decoded
    std::vector<Unreproducible> problems;  // empty when the descriptions compile to the very same bytes
    std::vector<ByteDifference> bytes;     // the bytes the descriptions' compile gives otherwise
    std::size_t differing_bytes = 0;       // all of them; `bytes` holds the first ones only
    bool identical() const { return problems.empty() && !route.empty(); }
};

Decompilation decompile(const CompiledScenario& in);

// How many differing bytes a Decompilation lists one by one.
constexpr std::size_t ListedByteDifferences = 200;

}  // namespace sb::tool
