#include "platform/input/Input.h"

#include <algorithm>

#include "platform/engine/FrameHooks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/render/Screen.h"

namespace Engine {

const char* touchPhaseName(TouchPhase p) {
    switch (p) {
        case TouchPhase::Began: return "Began";
        case TouchPhase::Moved: return "Moved";
        case TouchPhase::Stationary: return "Stationary";
        case TouchPhase::Ended: return "Ended";
        case TouchPhase::Canceled: return "Canceled";
    }
    return "?";
}

namespace Input {
namespace {
// Taps within this time and distance of the previous tap's end count up tapCount.
constexpr double kMultiTapTime = 0.5;
constexpr float kMultiTapInches = 0.25f;

enum class EventType { TouchBegin, TouchMove, TouchEnd, TouchEndHere, TouchCancel, KeyDown, KeyUp, KeyPressUp, Mouse, MouseButton, Scroll };

struct Event {
    EventType type;
    int id;          // finger, key or mouse button
    glm::vec2 pos;
    bool down = false;
};

struct TouchState {
    Touch touch;
    double lastChange = 0;
    bool changed = false;
};

struct State {
    std::vector<Event> queue;
    std::vector<Event> carry;  // events held back for the next frame
    std::vector<TouchState> touches;
    std::vector<Touch> view;   // current touches as handed out
    std::vector<int> held, down, up;
    glm::vec2 mouse{0.0f};
    glm::vec2 scroll{0.0f};
    double lastTapEnd = -1e9;
    glm::vec2 lastTapPos{0.0f};
    int lastTapCount = 0;
};

State& state() {
    static State s;
    return s;
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

TouchState* findState(int finger) {
    for (auto& t : state().touches)
        if (t.touch.fingerId == finger) return &t;
    return nullptr;
}

void applyKey(int key, bool isDown) {
    State& s = state();
    if (isDown) {
        if (!contains(s.held, key)) {
            s.held.push_back(key);
            s.down.push_back(key);
        }
    } else if (contains(s.held, key)) {
        std::erase(s.held, key);
        s.up.push_back(key);
    }
}

// The hook that makes injected state current at the start of every frame.
const FrameHookId inputHook = FrameHooks::add(Phase::Input, [] { beginFrame(); });
}  // namespace

void beginFrame() {
    (void)inputHook;
    State& s = state();
    // The clock the frame and physics steps run on, so a touch's deltaTime compares with their dt.
    const double now = Time::unscaledTime();

    std::erase_if(s.touches, [](const TouchState& t) {
        return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
    });
    // Buffers kept between frames, so a steady frame with fingers down allocates nothing.
    static std::vector<glm::vec2> before;
    static std::vector<Event> events;
    static std::vector<int> deferred;  // fingers whose remaining events wait for the next frame
    static std::vector<int> begunNow;  // fingers that went down this frame
    before.clear();
    for (auto& t : s.touches) {
        t.changed = false;
        before.push_back(t.touch.position);
    }
    s.down.clear();
    s.up.clear();
    s.scroll = glm::vec2(0.0f);

    events.clear();
    events.swap(s.carry);
    events.insert(events.end(), s.queue.begin(), s.queue.end());
    s.queue.clear();
    deferred.clear();
    begunNow.clear();
    for (const Event& e : events) {
        const bool isTouch = e.type == EventType::TouchBegin || e.type == EventType::TouchMove ||
                             e.type == EventType::TouchEnd || e.type == EventType::TouchEndHere ||
                             e.type == EventType::TouchCancel;
        if (isTouch && contains(deferred, e.id)) {
            s.carry.push_back(e);
            continue;
        }
        switch (e.type) {
            case EventType::TouchBegin: {
                if (TouchState* t = findState(e.id)) {  // already down: a move
                    t->touch.position = e.pos;
                    break;
                }
                TouchState t;
                t.touch.fingerId = e.id;
                t.touch.position = t.touch.rawPosition = e.pos;
                t.touch.phase = TouchPhase::Began;
                const float near = std::max(8.0f, Screen::dpi() * kMultiTapInches);
                if (now - s.lastTapEnd <= kMultiTapTime && glm::distance(e.pos, s.lastTapPos) <= near)
                    t.touch.tapCount = s.lastTapCount + 1;
                else
                    t.touch.tapCount = 1;
                t.lastChange = now;
                t.changed = true;
                s.touches.push_back(t);
                before.push_back(e.pos);
                begunNow.push_back(e.id);
                break;
            }
            case EventType::TouchMove:
                if (TouchState* t = findState(e.id)) t->touch.position = e.pos;
                break;
            case EventType::TouchEnd:
            case EventType::TouchEndHere:
            case EventType::TouchCancel: {
                TouchState* t = findState(e.id);
                if (!t) break;
                if (contains(begunNow, e.id)) {  // let Began show for one frame first
                    deferred.push_back(e.id);
                    s.carry.push_back(e);
                    break;
                }
                if (e.type == EventType::TouchEnd) t->touch.position = e.pos;
                t->touch.phase = e.type == EventType::TouchCancel ? TouchPhase::Canceled : TouchPhase::Ended;
                t->changed = true;
                deferred.push_back(e.id);  // a new touch of this finger starts next frame
                break;
            }
            case EventType::KeyDown: applyKey(e.id, true); break;
            case EventType::KeyUp: applyKey(e.id, false); break;
            case EventType::KeyPressUp: s.carry.push_back(Event{EventType::KeyUp, e.id, {}, false}); break;
            case EventType::Mouse: s.mouse = e.pos; break;
            case EventType::MouseButton: applyKey(static_cast<int>(KeyCode::Mouse0) + e.id, e.down); break;
            case EventType::Scroll: s.scroll += e.pos; break;
        }
    }

    for (std::size_t i = 0; i < s.touches.size(); ++i) {
        TouchState& t = s.touches[i];
        Touch& touch = t.touch;
        const bool fresh = contains(begunNow, touch.fingerId);
        touch.deltaPosition = fresh ? glm::vec2(0.0f) : touch.position - before[i];
        if (fresh) {
            touch.phase = TouchPhase::Began;
            touch.deltaTime = 0.0f;
            continue;
        }
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
            touch.deltaTime = static_cast<float>(now - t.lastChange);
            t.lastChange = now;
            if (touch.phase == TouchPhase::Ended) {
                s.lastTapEnd = now;
                s.lastTapPos = touch.position;
                s.lastTapCount = touch.tapCount;
            }
            continue;
        }
        touch.deltaTime = static_cast<float>(now - t.lastChange);
        if (touch.deltaPosition != glm::vec2(0.0f)) {
            touch.phase = TouchPhase::Moved;
            t.lastChange = now;
        } else {
            touch.phase = TouchPhase::Stationary;
        }
    }
    s.view.clear();
    for (const auto& t : s.touches) s.view.push_back(t.touch);
}

int touchCount() { return static_cast<int>(state().view.size()); }

Touch getTouch(int index) {
    const auto& v = state().view;
    if (index < 0 || index >= static_cast<int>(v.size())) {
        Log::assertion("Input::getTouch: index " + std::to_string(index) + " out of bounds");
        return {};
    }
    return v[static_cast<std::size_t>(index)];
}

std::span<const Touch> touches() { return state().view; }

const Touch* findTouch(int fingerId) {
    for (const auto& t : state().view)
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

bool getKey(KeyCode k) { return contains(state().held, static_cast<int>(k)); }
bool getKeyDown(KeyCode k) { return contains(state().down, static_cast<int>(k)); }
bool getKeyUp(KeyCode k) { return contains(state().up, static_cast<int>(k)); }
bool backKeyPressed() { return getKeyDown(KeyCode::Escape); }

glm::vec2 mousePosition() { return state().mouse; }
bool getMouseButton(int b) { return getKey(static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + b)); }
bool getMouseButtonDown(int b) { return getKeyDown(static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + b)); }
bool getMouseButtonUp(int b) { return getKeyUp(static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + b)); }
glm::vec2 mouseScrollDelta() { return state().scroll; }

int screenWidth() { return Screen::width(); }
int screenHeight() { return Screen::height(); }
float screenDpi() { return Screen::dpi(); }
void setScreen(int width, int height, float dpi) {
    Screen::setSize(width, height);
    Screen::setDpi(dpi);
}

void injectTouchBegin(int f, glm::vec2 p) { state().queue.push_back({EventType::TouchBegin, f, p}); }
void injectTouchMove(int f, glm::vec2 p) { state().queue.push_back({EventType::TouchMove, f, p}); }
void injectTouchEnd(int f, glm::vec2 p) { state().queue.push_back({EventType::TouchEnd, f, p}); }
void injectTouchEnd(int f) { state().queue.push_back({EventType::TouchEndHere, f, {}}); }
void injectTouchCancel(int f) { state().queue.push_back({EventType::TouchCancel, f, {}}); }
void injectKeyDown(KeyCode k) { state().queue.push_back({EventType::KeyDown, static_cast<int>(k), {}}); }
void injectKeyUp(KeyCode k) { state().queue.push_back({EventType::KeyUp, static_cast<int>(k), {}}); }
void injectKeyPress(KeyCode k) {
    state().queue.push_back({EventType::KeyDown, static_cast<int>(k), {}});
    state().queue.push_back({EventType::KeyPressUp, static_cast<int>(k), {}});
}
void injectMousePosition(glm::vec2 p) { state().queue.push_back({EventType::Mouse, 0, p}); }
void injectMouseButton(int b, bool down) { state().queue.push_back({EventType::MouseButton, b, {}, down}); }
void injectScroll(glm::vec2 d) { state().queue.push_back({EventType::Scroll, 0, d}); }

bool isFingerDown(int fingerId) {
    State& s = state();
    bool down = false;
    if (const TouchState* t = findState(fingerId))
        down = t->touch.phase != TouchPhase::Ended && t->touch.phase != TouchPhase::Canceled;
    for (const auto* list : {&s.carry, &s.queue}) {
        for (const Event& e : *list) {
            if (e.id != fingerId || e.type > EventType::TouchCancel) continue;
            if (e.type == EventType::TouchBegin) down = true;
            if (e.type == EventType::TouchEnd || e.type == EventType::TouchEndHere || e.type == EventType::TouchCancel)
                down = false;
        }
    }
    return down;
}

void reset() {
    State& s = state();
    s = State{};
}
}  // namespace Input

}  // namespace Engine
