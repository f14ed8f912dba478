// A settings file laid over the shipped values: every key checked, nothing thrown, the base kept.
#include "FuzzSupport.h"
#include "config/Settings.h"

ARDENTIX_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Ardentix::Settings base = [] {
        Ardentix::Settings::load();
        return Ardentix::Settings::current();
    }();
    auto parsed = Ardentix::Settings::parse(fuzzText(data, size), base, "fuzz.json", "/nonexistent");
    (void)parsed;
    return 0;
}
