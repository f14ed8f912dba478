#pragma once
// Frame-driven coroutines. A routine is hosted by a component (Component::startRoutine) and resumed
// by the engine at most once per frame, in start order, after the components' update. It suspends on:
//   co_await Engine::nextFrame();                 // the next frame
//   co_await Engine::endOfFrame();                // the end of this frame (after rendering)
//   co_await Engine::waitSeconds(2.0);            // game time
//   co_await Engine::waitRealSeconds(2.0);        // unscaled time
//   co_await Engine::waitUntil([&] { ... });      // a predicate checked once per frame
//   co_await request;                             // anything with `bool isDone() const` (or a shared_ptr to it)
//   co_await otherRoutine();                      // a nested routine, run like a call
// Stopping a routine destroys its frame, which releases what it holds (a request in flight is
// aborted by its destructor). An exception escaping a routine is logged and ends that routine only.
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/engine/RoutineHandle.h"

namespace Engine {

class Component;
class RoutineScheduler;

template <class T>
concept Pollable = requires(const T& t) {
    { t.isDone() } -> std::convertible_to<bool>;
};

struct NextFrame {};
struct EndOfFrame {};
struct WaitSeconds {
    double seconds;
};
struct WaitRealSeconds {
    double seconds;
};
struct WaitUntil {
    std::function<bool()> predicate;
};

inline NextFrame nextFrame() { return {}; }
inline EndOfFrame endOfFrame() { return {}; }
inline WaitSeconds waitSeconds(double s) { return {s}; }
inline WaitRealSeconds waitRealSeconds(double s) { return {s}; }
inline WaitUntil waitUntil(std::function<bool()> predicate) { return {std::move(predicate)}; }

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class Wait : unsigned char { None, Frame, EndOfFrame, Seconds, RealSeconds, Predicate, Poll, Child };

    struct promise_type {
        Wait wait = Wait::None;
        std::uint64_t notBeforeFrame = 0;
        double until = 0.0;
        std::function<bool()> predicate;
        const void* pollTarget = nullptr;
        bool (*poll)(const void*) = nullptr;
        promise_type* child = nullptr;   // nested routine being awaited
        promise_type* parent = nullptr;  // the routine awaiting this one
        std::exception_ptr error;
        bool finished = false;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            finished = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        struct Suspend {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };

        Suspend await_transform(NextFrame);
        Suspend await_transform(EndOfFrame);
        Suspend await_transform(WaitSeconds w);
        Suspend await_transform(WaitRealSeconds w);
        Suspend await_transform(WaitUntil w);

        template <Pollable T>
        Suspend await_transform(const T& target) {
            waitPoll(&target, [](const void* p) { return static_cast<bool>(static_cast<const T*>(p)->isDone()); });
            return {};
        }

        template <Pollable T>
        struct SharedAwaiter {
            std::shared_ptr<T> target;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            std::shared_ptr<T> await_resume() noexcept { return std::move(target); }
        };
        template <Pollable T>
        SharedAwaiter<T> await_transform(std::shared_ptr<T> target) {
            waitPoll(target.get(), [](const void* p) { return static_cast<bool>(static_cast<const T*>(p)->isDone()); });
            return {std::move(target)};
        }

        struct ChildAwaiter {
            Handle child;
            promise_type* self;
            bool await_ready() const noexcept { return !child || child.promise().finished; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
            ~ChildAwaiter() {
                if (child) {
                    if (self && self->child == &child.promise()) self->child = nullptr;
                    child.destroy();
                }
            }
        };
        ChildAwaiter await_transform(Routine&& nested);

    private:
        void waitPoll(const void* target, bool (*fn)(const void*));
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    bool valid() const { return static_cast<bool>(handle_); }

private:
    friend class RoutineScheduler;
    explicit Routine(Handle h) : handle_(h) {}
    Handle release() { return std::exchange(handle_, {}); }
    Handle handle_;
};

}  // namespace Engine
