#include "platform/camera/Source.h"

#include "platform/camera/FileSource.h"
#include "platform/camera/V4l2Source.h"

namespace Engine::Capture {

std::unique_ptr<Source> makeSource(const std::string& spec, const SourceOptions& options) {
    if (spec.empty()) return std::make_unique<V4l2Source>(defaultDevice, options);
    if (spec.rfind("/dev/", 0) == 0) return std::make_unique<V4l2Source>(spec, options);
    return std::make_unique<FileSource>(spec, options);
}

}  // namespace Engine::Capture
