// Start-up steps that other parts fill in: the video playback back end, which the media
// part registers for the listed platforms.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace app {

using VideoBackendRegistrar = std::function<void(const std::vector<std::string>& platforms)>;

void setVideoBackendRegistrar(VideoBackendRegistrar registrar);
// Registers the back end for "windows" and "linux"; nothing before the media part is there.
void registerVideoBackend();

}  // namespace app
