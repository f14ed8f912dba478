// The app's script language as --script reads it: lines, quoting, commands and conditions with the
// app's own vocabulary, all checked before anything runs.
#include "FuzzSupport.h"
#include "ScriptDriver.h"
#include "UiScript.h"
#include "viewer/AppScript.h"

ARDENTIX_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Ardentix::App::ScriptDriver* scripts = [] {
        auto* s = new Ardentix::App::ScriptDriver();
        Ardentix::App::registerUiScript(*s);
        Ardentix::App::registerAppScript(*s);
        return s;
    }();
    (void)scripts->parse(fuzzText(data, size));
    return 0;
}
