#include "app/Branding.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <vector>

#include "app/Art.h"
#include "app/UiKit.h"
#include "config/Config.h"
#include "config/Settings.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Sprite.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/Graphic.h"
#include "session/Company.h"
#include "session/StyleManager.h"

namespace Ardentix::App {

namespace fs = std::filesystem;

namespace {

std::string executableFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// The preset's logo file: an absolute name as it is; a relative one beside the shipped settings
// file, beside the app, or in the app's share folder. Empty when none of them is a file.
std::string findLogoFile(const std::string& name) {
    if (name.empty()) return {};
    std::error_code ec;
    const fs::path given(name);
    std::vector<fs::path> candidates;
    if (given.is_absolute()) {
        candidates.push_back(given);
    } else {
        candidates.push_back(fs::path(Settings::shippedPath()).parent_path() / given);
        if (const std::string exe = executableFolder(); !exe.empty()) {
            candidates.push_back(fs::path(exe) / given);
            candidates.push_back(fs::path(exe) / ".." / "share" / "ardentix" / given);
        }
    }
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(c, ec)) return c.lexically_normal().string();
    return {};
}

std::shared_ptr<Engine::Sprite> loadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto texture = std::make_shared<Engine::Texture2D>(2, 2);
    if (bytes.empty() || !texture->loadImage(bytes)) return nullptr;
    texture->setName("preset_logo");
    return Engine::Sprite::create(texture, {0.5f, 0.5f}, 100.0f);
}

struct Made {
    std::string file;
    std::shared_ptr<Engine::Sprite> sprite;
};

// One logo per preset name and colour for the whole run (tests build the scene many times).
const Made* made() {
    if (!Config::activeCompany) return nullptr;
    const CompanyPreset& preset = *Config::activeCompany;
    const glm::vec4 c = preset.primaryColor;
    const std::string key = preset.logo + "|" + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                            std::to_string(c.b) + "," + std::to_string(c.a);
    static std::map<std::string, Made> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return &it->second;
    Made m;
    if (std::string file = findLogoFile(preset.logo); !file.empty()) {
        m.sprite = loadFile(file);
        if (m.sprite) m.file = std::move(file);
    }
    if (!m.sprite) m.sprite = Kit::pictureSprite(Art::logo(Art::fromUnit(c.r, c.g, c.b, 1.0f), 192), "preset_logo");
    return &cache.emplace(key, std::move(m)).first->second;
}

}  // namespace

std::shared_ptr<Engine::Sprite> presetLogoSprite() {
    const Made* m = made();
    return m ? m->sprite : nullptr;
}

std::string presetLogoFile() {
    const Made* m = made();
    return m ? m->file : std::string();
}

void applyPresetStyle() {
    if (!Config::activeCompany) return;
    const auto logo = presetLogoSprite();
    // The preset's run-time logo until a company's logo is downloaded.
    Company::activeCompanyLogo = logo;
    StyleManager* style = StyleManager::instance();
    if (!style) return;
    const Engine::Color colour(Config::activeCompany->primaryColor);
    style->stopAllRoutines();
    style->isFading = false;
    style->currentColor = colour;
    style->applyColorOnComponents(colour);
    style->changeLogos(logo);
    // The holders are clear while they have no picture.
    for (const auto& holder : style->companyLogos)
        if (holder)
            if (auto* image = holder->getComponent<Engine::UI::Image>()) image->color = Engine::Color(1, 1, 1, 1);
}

}  // namespace Ardentix::App
