#include "platform/gfx/Painter.h"

#include <filesystem>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "platform/engine/Log.h"
#include "platform/gfx/DevOverlay.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/Gl.h"
#include "platform/gfx/GpuResources.h"
#include "platform/gfx/OffscreenTarget.h"
#include "platform/gfx/UiPainter.h"
#include "platform/render/Screen.h"

namespace Engine::Gfx {

namespace {
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
};
}

Painter::Painter() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.Fonts->AddFontDefault();  // the overlay's font
    for (const char* file : kFontFiles) {
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) continue;
        ImFontConfig config;
        config.OversampleH = 2;
        io.Fonts->AddFontFromFileTTF(file, UiPainter::kFontBakeSize, &config);  // the UI's font
        break;
    }
    ImGui::StyleColorsDark();
    #ifdef __EMSCRIPTEN__
    ImGui_ImplOpenGL3_Init("#version 300 es");
#else
    ImGui_ImplOpenGL3_Init("#version 330 core");
#endif
    io.Fonts->Build();
    UiPainter::installMeasurer(uiFont());
    DevOverlay::captureLog();
    statsPanel_ = DevOverlay::addPanel("Renderer", [this] {
        const FrameStats& s = scene_.stats();
        ImGui::Text("cameras %d, draw calls %d, shadow casters %d", s.cameras, s.drawCalls, s.shadowCasters);
        ImGui::Text("triangles %llu", static_cast<unsigned long long>(s.triangles));
        GpuResources& r = scene_.resources();
        ImGui::Text("meshes %zu (%llu uploads), textures %zu (%llu uploads)", r.meshCount(),
                    static_cast<unsigned long long>(r.meshUploads()), r.textureCount(),
                    static_cast<unsigned long long>(r.textureUploads()));
    });
}

Painter::~Painter() {
    UiPainter::installMeasurer(nullptr);
    DevOverlay::removePanel(statsPanel_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
}

bool Painter::overlayWantsMouse() const { return DevOverlay::visible() && ImGui::GetIO().WantCaptureMouse; }
bool Painter::overlayWantsKeyboard() const { return DevOverlay::visible() && ImGui::GetIO().WantCaptureKeyboard; }

void Painter::paint(unsigned framebuffer, int width, int height, float dt) {
    scene_.render(framebuffer, width, height);

    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_NewFrame();
    if (platformNewFrame) {
        platformNewFrame();
    } else {
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
        io.DisplayFramebufferScale = ImVec2(1, 1);
        io.DeltaTime = dt > 0 ? dt : 1.0f / 60.0f;
    }
    ImGui::NewFrame();
    drawUi(width, height);
    DevOverlay::draw();
    ImGui::Render();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

ImFont* Painter::uiFont() const {
    ImGuiIO& io = ImGui::GetIO();
    return io.Fonts->Fonts.Size > 1 ? io.Fonts->Fonts[1] : io.Fonts->Fonts[0];
}

void Painter::drawUi(int width, int height) {
    UiPainter::draw(*ImGui::GetBackgroundDrawList(), uiFont(), scene_.resources(), width, height);
}

// --- headless ---

struct HeadlessCanvas::Parts {
    std::unique_ptr<HeadlessContext> context;
    std::unique_ptr<OffscreenTarget> target;
    std::unique_ptr<Painter> painter;
    Image::Pixels pixels;
    ~Parts() {
        if (context) context->makeCurrent();
        painter.reset();
        target.reset();
    }
};

std::unique_ptr<HeadlessCanvas> HeadlessCanvas::create(std::string* error) {
    std::unique_ptr<HeadlessCanvas> out(new HeadlessCanvas());
    out->parts_ = std::make_unique<Parts>();
    out->parts_->context = HeadlessContext::create(error);
    if (!out->parts_->context) return nullptr;
    out->parts_->target = std::make_unique<OffscreenTarget>();
    out->parts_->painter = std::make_unique<Painter>();
    out->painter_ = out->parts_->painter.get();
    return out;
}

HeadlessCanvas::~HeadlessCanvas() = default;

const std::string& HeadlessCanvas::contextDescription() const { return parts_->context->description(); }

bool HeadlessCanvas::paint(float dt, std::string* error) {
    if (!parts_->target->resize(Screen::width(), Screen::height(), error)) return false;
    painter_->paint(parts_->target->framebuffer(), parts_->target->width(), parts_->target->height(), dt);
    return true;
}

bool HeadlessCanvas::capture(Image::Pixels& out, std::string* error) {
    if (!paint(0.0f, error)) return false;
    parts_->target->readPixels(out);
    return true;
}

std::string HeadlessCanvas::screenshot(const std::string& path) {
    std::string error;
    if (!capture(parts_->pixels, &error)) return error;
    return Image::writePng(path, parts_->pixels);
}

}  // namespace Engine::Gfx
