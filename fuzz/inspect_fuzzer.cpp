// libFuzzer entry for the inspect decoders; the checks are in inspect_check.hpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/inspect_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = sb::fuzz::decode_and_check({reinterpret_cast<const char*>(data), size});
    if (!broken.empty()) {
        std::fprintf(stderr, "fuzz_inspect: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
