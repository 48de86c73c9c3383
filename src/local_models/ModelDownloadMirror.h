#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Where model downloads can be retried when the model-hosting host cannot be reached: the
// hosting service's host, and the mirror that serves the same paths.
class ModelDownloadMirrorConfiguration {
public:
    ModelDownloadMirrorConfiguration(std::string_view hostingHost, std::string mirrorHost);

    const std::string& mirrorHost() const { return mirrorHost_; }
    // The hosting host and its "www." form, lower-cased: the hosts whose URLs have a mirror.
    const std::array<std::string, 2>& mirrorableModelHosts() const { return mirrorableModelHosts_; }

    // The build configuration's hosts.
    static const ModelDownloadMirrorConfiguration& standard();

private:
    std::string mirrorHost_;
    std::array<std::string, 2> mirrorableModelHosts_;
};

// The same URL on the mirror host (scheme, port, path and query unchanged) when its host is
// one of the mirrorable hosts, compared without regard to case; none for any other URL.
std::optional<std::string> mirrorDownloadURL(
    std::string_view url,
    const ModelDownloadMirrorConfiguration& configuration = ModelDownloadMirrorConfiguration::standard());

}  // namespace quillora
