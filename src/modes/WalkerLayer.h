#pragma once
// The layer and tag of the surfaces a VR walker may step on. The content marks its floors with
// them, the main scene registers them and the gaze ray looks for them. Constants only, so the
// content generator can use them without linking the module.
namespace Ardentix {

inline constexpr int kWalkerLayer = 8;
inline constexpr const char* kWalkerLayerName = "WalkerLayer";
inline constexpr const char* kWalkerTag = "Walker";

}  // namespace Ardentix
