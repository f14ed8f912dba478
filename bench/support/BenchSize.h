#pragma once
#include <cstdlib>
#include <string>

namespace BenchSupport {

// Whether the benchmark runs at its goal size: ARDENTIX_BENCH_FULL=1 (unset or any other value:
// the quick default size).
inline bool fullSize() {
    const char* full = std::getenv("ARDENTIX_BENCH_FULL");
    return full && std::string(full) == "1";
}

}  // namespace BenchSupport
