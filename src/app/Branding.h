#pragma once
// The edition's look before anyone signs in, and again after sign-out: the preset company's colour
// on the tinted parts of the UI and its logo on the logo images. The logo is the preset's image
// file when it can be read (a relative name is looked up beside the settings file and the app, as
// the build writes it there), else the edition's badge drawn in its colour.
#include <memory>
#include <string>

namespace Engine {
class Sprite;
}

namespace Ardentix::App {

// The preset's logo sprite (made once), or nullptr without a preset.
std::shared_ptr<Engine::Sprite> presetLogoSprite();
// Where the preset's logo file was found, or empty when the drawn badge is used.
std::string presetLogoFile();

// Shows the preset's colour and logo now: at start, and on sign-out.
void applyPresetStyle();

}  // namespace Ardentix::App
