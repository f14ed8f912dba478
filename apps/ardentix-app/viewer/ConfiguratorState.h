#pragma once
// The layout configurator as scripts and the state dump see it: its floors, the copies placed on
// each with positions and headings, the selection, plan or 3D view and the last save's result.
#include <string>

#include "platform/json/Json.h"

namespace Ardentix::App {

Engine::Json::Value configuratorState();
// Opened, the shown floor's plan and layout loaded, no fade running and the busy overlay gone.
bool configuratorReady();
// A server save has finished since the configurator was opened.
bool configuratorSaved();
// What the conditions above are waiting for, for failure messages.
std::string configuratorNow();

}  // namespace Ardentix::App
