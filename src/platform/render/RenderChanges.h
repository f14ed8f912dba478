#pragma once
// A scene-wide count of changes to what the renderers draw: a renderer enabled or disabled, its
// materials or shadow settings replaced, a mesh filter's mesh set or removed, a material's shader
// or queue changed.
// Lets caches over every renderer (static batches) skip checking each one while it stands still.
#include <atomic>
#include <cstdint>

namespace Engine::RenderChanges {

inline std::atomic<std::uint64_t> counter{0};
inline void note() { counter.fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t count() { return counter.load(std::memory_order_relaxed); }

}  // namespace Engine::RenderChanges
