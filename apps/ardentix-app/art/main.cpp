// ardentix-art SETTINGS OUT: writes the pictures each company preset of the settings file names
// ("logo", "icon", "splashImages", relative to OUT) in the preset's colour. Run by the build, so
// the shipped settings name files that exist beside the app.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Art.h"
#include "platform/image/Image.h"

namespace fs = std::filesystem;
using Ardentix::App::Art::Picture;

namespace {

bool write(const fs::path& out, const std::string& name, const Picture& picture) {
    if (name.empty()) return true;
    const fs::path file = out / name;
    if (fs::path(name).is_absolute() || name.find("..") != std::string::npos) {
        std::fprintf(stderr, "ardentix-art: \"%s\" is not a file name inside the output folder\n", name.c_str());
        return false;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const std::vector<std::uint8_t> png = Engine::Image::encodePng({picture.width, picture.height, picture.rgba});
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !stream.good()) {
        std::fprintf(stderr, "ardentix-art: cannot write %s\n", file.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ardentix-art SETTINGS.json OUTPUT-FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json settings = nlohmann::json::parse(text, nullptr, false);
    if (!in || settings.is_discarded() || !settings.is_object()) {
        std::fprintf(stderr, "ardentix-art: %s is no readable settings file\n", argv[1]);
        return 2;
    }
    const fs::path out(argv[2]);
    bool ok = true;
    for (const nlohmann::json& company : settings.value("companies", nlohmann::json::array())) {
        if (!company.is_object()) continue;
        Ardentix::App::Art::Rgba colour{30, 136, 229, 255};
        const nlohmann::json c = company.value("primaryColor", nlohmann::json::array());
        if (c.is_array() && c.size() >= 3 && c[0].is_number() && c[1].is_number() && c[2].is_number())
            colour = Ardentix::App::Art::fromUnit(c[0].get<float>(), c[1].get<float>(), c[2].get<float>());
        auto name = [&](const char* key) {
            const auto it = company.find(key);
            return it != company.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        ok = write(out, name("logo"), Ardentix::App::Art::logo(colour)) && ok;
        ok = write(out, name("icon"), Ardentix::App::Art::icon(colour)) && ok;
        for (const nlohmann::json& splash : company.value("splashImages", nlohmann::json::array()))
            if (splash.is_string()) ok = write(out, splash.get<std::string>(), Ardentix::App::Art::splash(colour)) && ok;
    }
    return ok ? 0 : 1;
}
