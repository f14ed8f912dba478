#pragma once
// The name of a model scene's local metadata object: a root whose children carry keys and whose
// only grandchildren carry values. A constant only, so the content tools can use it without
// linking the module.
namespace Ardentix::Lumeo {

inline constexpr const char* kMetaObjectName = "lumeo::meta";

}  // namespace Ardentix::Lumeo
