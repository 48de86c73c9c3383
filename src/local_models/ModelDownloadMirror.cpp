#include "local_models/ModelDownloadMirror.h"

#include "core/BuildConfiguration.h"
#include "foundation/Text.h"
#include "foundation/URLComponents.h"

#include <algorithm>

namespace quillora {

ModelDownloadMirrorConfiguration::ModelDownloadMirrorConfiguration(std::string_view hostingHost, std::string mirrorHost)
    : mirrorHost_(std::move(mirrorHost)), mirrorableModelHosts_{foundation::text::lowercased(hostingHost),
                                                                "www." + foundation::text::lowercased(hostingHost)}
{
}

const ModelDownloadMirrorConfiguration& ModelDownloadMirrorConfiguration::standard()
{
    static const ModelDownloadMirrorConfiguration configuration(
        buildConfiguration::modelDownloadHost, std::string(buildConfiguration::modelDownloadMirrorHost));
    return configuration;
}

std::optional<std::string> mirrorDownloadURL(std::string_view url,
                                             const ModelDownloadMirrorConfiguration& configuration)
{
    std::optional<foundation::URLComponents> components = foundation::URLComponents::parse(url);
    if (!components || !components->host) {
        return std::nullopt;
    }
    if (std::ranges::find(configuration.mirrorableModelHosts(), foundation::text::lowercased(*components->host)) ==
        configuration.mirrorableModelHosts().end()) {
        return std::nullopt;
    }
    components->host = configuration.mirrorHost();
    return components->string();
}

}  // namespace quillora
