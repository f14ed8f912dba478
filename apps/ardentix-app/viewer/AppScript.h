#pragma once
// Script commands and conditions over the app's state (registered on a ScriptDriver), for the main
// scene's managers:
//
//   dump FILE.json                 writes the state snapshot (StateDump.h; relative to the working folder)
//   wait-until panel N             PanelManager.currentPanelIndex is N (a number or a panel's name)
//   wait-until session-settled     nothing is being signed in or restored, no busy overlay, no transition
//   sign-out                       when a session is open (a kept data folder restores it), signs out as
//                                  the menu does and waits for the sign-in screen; else nothing
//   wait-until projects N          the catalogue holds at least N project tiles
//   wait-until bundle-message TEXT a bundle of the registry has this state message
//   wait-until model-ready         the opened model is placed: the app mode finished the loaded
//                                  scene (OnBundleFinished) with a model in it and the busy overlay is gone
//   wait-until textures-idle       the texture queue has nothing queued or downloading
//   wait-until configurator-ready  the layout configurator is open with the shown floor's plan and
//                                  layout loaded, no fade running and the busy overlay gone
//   wait-until configurator-saved  a save of the configurator to the portal has finished
//   wait-until marker-tracked      the AR camera shows frames and sees the marker in the newest one
//
// Also the UI commands of UiScript.h (click, type, active, inactive, text).
namespace Ardentix::App {

class ScriptDriver;

void registerAppScript(ScriptDriver& scripts);

// The model-ready watch (installed by registerAppScript; tests may call it directly).
void watchModelReady();
bool modelReady();
bool texturesIdle();
// Library item copies placed in the model with their materials in.
int libraryItemsReady();

}  // namespace Ardentix::App
