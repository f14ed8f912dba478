#pragma once
// Shared by the fuzz targets: a quiet log, and the input as text or bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/engine/Log.h"

#define ARDENTIX_FUZZ_QUIET_LOG                                 \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {        \
        Engine::Log::setConsoleOutput(false);                   \
        return 0;                                               \
    }

inline std::string_view fuzzText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
inline std::span<const std::uint8_t> fuzzBytes(const std::uint8_t* data, std::size_t size) { return {data, size}; }
