// libFuzzer entry for the compile step; the input format and the checks are in
// compile_check.hpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/compile_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = sb::fuzz::compile_and_check({reinterpret_cast<const char*>(data), size});
    if (!broken.empty()) {
        std::fprintf(stderr, "fuzz_compile: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
