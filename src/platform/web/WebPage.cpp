#include "platform/web/WebPage.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdlib>

namespace Engine::Web {

namespace {

EM_JS(char*, jsQueryParameter, (const char* name), {
    const value = new URLSearchParams(window.location.search).get(UTF8ToString(name));
    if (value === null) return 0;
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
});

EM_JS(int, jsHasQueryParameter, (const char* name), {
    return new URLSearchParams(window.location.search).has(UTF8ToString(name)) ? 1 : 0;
});

EM_JS(char*, jsOrigin, (), {
    const value = window.location.origin;
    const size = lengthBytesUTF8(value) + 1;
    const out = _malloc(size);
    stringToUTF8(value, out, size);
    return out;
});

EM_JS(void, jsOpen, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});

EM_JS(void, jsReady, (), {
    if (typeof Module.onApplicationReady === "function") Module.onApplicationReady();
});

EM_ASYNC_JS(int, jsMount, (const char* path), {
    const dir = UTF8ToString(path);
    try {
        FS.mkdirTree(dir);
        if (typeof indexedDB === "undefined") return 1;
        FS.mount(IDBFS, {}, dir);
        const failed = await new Promise((resolve) => FS.syncfs(true, (err) => resolve(err ? 1 : 0)));
        return failed ? 2 : 0;
    } catch (e) {
        return 3;
    }
});

EM_JS(void, jsSync, (), {
    if (Module.ardentixSyncing) { Module.ardentixSyncAgain = true; return; }
    Module.ardentixSyncing = true;
    const done = () => {
        Module.ardentixSyncing = false;
        if (Module.ardentixSyncAgain) { Module.ardentixSyncAgain = false; _ardentixSyncAgain(); }
    };
    try { FS.syncfs(false, done); } catch (e) { done(); }
});

EM_ASYNC_JS(void, jsYield, (int paced), {
    await new Promise((resolve) => {
        if (paced) requestAnimationFrame(() => resolve());
        else { const c = new MessageChannel(); c.port1.onmessage = () => resolve(); c.port2.postMessage(0); }
    });
});

EM_ASYNC_JS(int, jsPost, (const char* url, const char* type, const char* data, int size), {
    try {
        const body = HEAPU8.slice(data, data + size);
        const answer = await fetch(UTF8ToString(url), { method: "POST", headers: { "Content-Type": UTF8ToString(type) }, body: body });
        return answer.status;
    } catch (e) {
        return 0;
    }
});

// The input is made on first use when the page has none. It never takes pointer events: touches and
// clicks stay with the canvas, which decides what is focused.
EM_JS(void, jsTextInputInstall, (), {
    let input = document.getElementById("text-input");
    if (!input) {
        input = document.createElement("input");
        input.id = "text-input";
        document.body.appendChild(input);
    }
    Object.assign(input.style, { position: "fixed", left: "-1000px", top: "0px", width: "1px", height: "1px",
                                 opacity: "0", border: "0", padding: "0", margin: "0", fontSize: "16px",
                                 background: "transparent", color: "transparent", pointerEvents: "none" });
    input.setAttribute("autocomplete", "off");
    input.setAttribute("autocorrect", "off");
    input.setAttribute("autocapitalize", "off");
    input.setAttribute("spellcheck", "false");
    input.setAttribute("aria-hidden", "true");
    // Edits, and caret moves (arrow keys, a tap into the text) so that the field's caret follows.
    const report = () => {
        const value = input.value;
        const at = input.selectionStart === null ? value.length : input.selectionStart;
        const size = lengthBytesUTF8(value) + 1;
        const text = _malloc(size);
        stringToUTF8(value, text, size);
        _ardentixTextInputChanged(text, lengthBytesUTF8(value.slice(0, at)));
    };
    input.addEventListener("input", report);
    input.addEventListener("keyup", (e) => { if (e.key !== "Enter") report(); });
    input.addEventListener("select", report);
    input.addEventListener("keydown", (e) => {
        if (e.key === "Enter") { e.preventDefault(); _ardentixTextInputSubmitted(); }
    });
    Module.ardentixTextInput = input;
});

// The caret as a UTF-16 index of the input's value.
EM_JS(void, jsTextInputSet, (const char* text, int caret), {
    const input = Module.ardentixTextInput;
    const value = UTF8ToString(text);
    let at = 0, bytes = 0;
    while (at < value.length && bytes < caret) {
        const code = value.codePointAt(at);
        bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        at += code >= 0x10000 ? 2 : 1;
    }
    if (input.value !== value) input.value = value;
    try { input.setSelectionRange(at, at); } catch (e) {}
});

EM_JS(void, jsTextInputShow, (int kind, float x, float y, float width, float height), {
    const input = Module.ardentixTextInput;
    const password = kind === 2;
    if ((input.type === "password") !== password) input.type = password ? "password" : "text";
    input.inputMode = ["text", "email", "text", "numeric", "decimal"][kind] || "text";
    input.enterKeyHint = "done";
    Object.assign(input.style, { left: x + "px", top: y + "px", width: Math.max(1, width) + "px", height: Math.max(1, height) + "px" });
    if (document.activeElement !== input) input.focus({ preventScroll: true });
});

EM_JS(void, jsTextInputHide, (), {
    const input = Module.ardentixTextInput;
    if (!input) return;
    if (document.activeElement === input) input.blur();
    input.style.left = "-1000px";
    input.value = "";
});

EM_JS(int, jsTextInputFocused, (), {
    return Module.ardentixTextInput && document.activeElement === Module.ardentixTextInput ? 1 : 0;
});

std::string taken(char* text) {
    if (!text) return {};
    std::string out(text);
    std::free(text);
    return out;
}

bool mounted = false;
bool textInputInstalled = false;
TextInputHandlers textHandlers;

void installTextInput() {
    if (textInputInstalled) return;
    jsTextInputInstall();
    textInputInstalled = true;
}
double lastSync = 0;

}  // namespace

CanvasSize updateCanvasSize() {
    CanvasSize s;
    double w = 1, h = 1;
    emscripten_get_element_css_size("#canvas", &w, &h);
    s.cssWidth = static_cast<float>(std::max(w, 1.0));
    s.cssHeight = static_cast<float>(std::max(h, 1.0));
    s.pixelRatio = static_cast<float>(std::max(emscripten_get_device_pixel_ratio(), 0.25));
    s.width = std::max(1, static_cast<int>(std::lround(s.cssWidth * s.pixelRatio)));
    s.height = std::max(1, static_cast<int>(std::lround(s.cssHeight * s.pixelRatio)));
    int cw = 0, ch = 0;
    emscripten_get_canvas_element_size("#canvas", &cw, &ch);
    if (cw != s.width || ch != s.height) emscripten_set_canvas_element_size("#canvas", s.width, s.height);
    return s;
}

std::string pageOrigin() { return taken(jsOrigin()); }
std::string queryParameter(const std::string& name) { return taken(jsQueryParameter(name.c_str())); }
bool hasQueryParameter(const std::string& name) { return jsHasQueryParameter(name.c_str()) != 0; }

void openLink(const std::string& url) { jsOpen(url.c_str()); }

bool mountPersistentFolder(const std::string& path, std::string* error) {
    const int status = jsMount(path.c_str());
    mounted = status == 0 || status == 2;
    if (status == 0) return true;
    if (error) {
        *error = status == 1   ? "this browser offers no IndexedDB: downloads and the sign-in last for this page only"
                 : status == 2 ? "the saved data folder could not be read back from IndexedDB"
                               : "the data folder could not be made";
    }
    return status == 2;
}

void syncPersistentFolder(bool now) {
    if (!mounted) return;
    const double t = emscripten_get_now();
    if (!now && t - lastSync < 1000.0) return;
    lastSync = t;
    jsSync();
}

void yieldToBrowser(bool paced) { jsYield(paced ? 1 : 0); }

int postAndWait(const std::string& url, const std::string& contentType, const std::string& body) {
    return jsPost(url.c_str(), contentType.c_str(), body.data(), static_cast<int>(body.size()));
}

void applicationReady() { jsReady(); }

void setTextInputHandlers(TextInputHandlers handlers) {
    installTextInput();
    textHandlers = std::move(handlers);
}

void showTextInput(TextInputKind kind, const std::string& text, int caret, float x, float y, float width, float height) {
    installTextInput();
    jsTextInputSet(text.c_str(), caret);
    jsTextInputShow(static_cast<int>(kind), x, y, width, height);
}

void setTextInputValue(const std::string& text, int caret) {
    installTextInput();
    jsTextInputSet(text.c_str(), caret);
}

void hideTextInput() {
    if (textInputInstalled) jsTextInputHide();
}

bool textInputFocused() { return textInputInstalled && jsTextInputFocused() != 0; }

}  // namespace Engine::Web

// Called by the page's text input: its whole value (malloc'd, taken over here) and the caret.
extern "C" EMSCRIPTEN_KEEPALIVE void ardentixTextInputChanged(char* value, int caret) {
    const std::string text = Engine::Web::taken(value);
    if (Engine::Web::textHandlers.changed) Engine::Web::textHandlers.changed(text, caret);
}
extern "C" EMSCRIPTEN_KEEPALIVE void ardentixTextInputSubmitted() {
    if (Engine::Web::textHandlers.submitted) Engine::Web::textHandlers.submitted();
}

// Called by the page when a write-back was asked for while one was running.
extern "C" EMSCRIPTEN_KEEPALIVE void ardentixSyncAgain() { Engine::Web::syncPersistentFolder(true); }
