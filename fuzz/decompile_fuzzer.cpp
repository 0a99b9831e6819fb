// libFuzzer entry for the decompiler; the checks are in decompile_check.hpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/decompile_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = sb::fuzz::decompile_and_check({reinterpret_cast<const char*>(data), size});
    if (!broken.empty()) {
        std::fprintf(stderr, "fuzz_decompile: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
