#pragma once
// The browser page the web build runs in: its canvas ("#canvas"), its address, links, the data
// folder kept in the browser's IndexedDB, and handing control back to the browser between frames.
#include <functional>
#include <string>

namespace Engine::Web {

// The canvas's drawing-buffer size: its CSS size times the device pixel ratio (kept in step with
// the page's layout on every call).
struct CanvasSize {
    int width = 1, height = 1;  // device pixels
    float cssWidth = 1, cssHeight = 1;
    float pixelRatio = 1;
};
CanvasSize updateCanvasSize();

// The page's origin ("http://127.0.0.1:8080") and a parameter of its query (decoded; empty when absent).
std::string pageOrigin();
std::string queryParameter(const std::string& name);
bool hasQueryParameter(const std::string& name);

// Opens a link in a new tab (mailto: and tel: go to the browser's handlers).
void openLink(const std::string& url);

// Mounts the IndexedDB-backed folder at `path` and reads what it holds (waits for the browser).
// False with the reason in `error` when the browser offers no IndexedDB (then the folder lives in
// memory for this page only).
bool mountPersistentFolder(const std::string& path, std::string* error);
// Writes changes of the persistent folder back to IndexedDB when a second has passed since the last
// write-back (cheap to call every frame); `now` forces it.
void syncPersistentFolder(bool now = false);

// Lets the browser run (events, network callbacks, painting) and comes back: a frame boundary of a
// script run. `paced` waits for the browser's next animation frame, else only for its event loop.
void yieldToBrowser(bool paced);

// POSTs bytes to a URL of the page's origin and waits for the answer; the HTTP status or 0.
int postAndWait(const std::string& url, const std::string& contentType, const std::string& body);

// Hides the page's loading indicator.
void applicationReady();

// The page's hidden text input ("#text-input"), focused while a UI text field is edited so that a
// phone brings up its keyboard; what is typed there (keys, the keyboard's words and corrections)
// comes back as the input's whole value. Carets are byte offsets into the UTF-8 text.
enum class TextInputKind { Text, Email, Password, Number, Decimal };
struct TextInputHandlers {
    std::function<void(const std::string& value, int caret)> changed;
    std::function<void()> submitted;  // Enter
};
void setTextInputHandlers(TextInputHandlers handlers);
// Places the input over the field (CSS pixels from the top-left), gives it the text and focuses it.
// Within a touch or click handler this also opens a phone's keyboard.
void showTextInput(TextInputKind kind, const std::string& text, int caret, float x, float y, float width, float height);
// Replaces the input's text (the field changed it: a character it refused, a script).
void setTextInputValue(const std::string& text, int caret);
void hideTextInput();
// The input has the keyboard focus (keys then reach the field through it).
bool textInputFocused();

}  // namespace Engine::Web
