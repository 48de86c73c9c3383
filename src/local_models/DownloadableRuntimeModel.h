#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_models/RuntimeModelMemoryEstimate.h"
#include "local_models/RuntimeModelTier.h"

namespace quillora {

// One model of the curated download catalogue. Its identity is the file name.
struct DownloadableRuntimeModel {
    // The GGUF file name, also the name on disk.
    std::string filename;
    // The file name without its extension.
    std::string displayName;
    // https://<host>/<account>/<repository>/resolve/main/<filename>?download=true
    std::string downloadURL;
    double approximateSizeInGigabytes = 0;
    std::string summary;
    std::string bestFor;
    std::string languageProfile;
    std::string codeProfile;
    std::string quantization;
    std::string licenseNote;
    std::string speedLabel;
    std::string qualityLabel;
    std::string hardwareLabel;
    RuntimeModelTier tier = RuntimeModelTier::fastest;
    RuntimeModelMemoryEstimate memoryEstimate;
    // Shown as an advanced option.
    bool isAdvanced = false;
    // Exact size of the published file, checked after download.
    std::optional<int64_t> expectedSizeBytes;
    // SHA-256 of the published file as 64 lower-case hexadecimal digits, checked after
    // download; none when the build configuration supplies no digest for the model, in which
    // case nothing can vouch for the file's contents beyond its header and size.
    std::optional<std::string> sha256;
    // Other names under which an installed copy is recognised.
    std::vector<std::string> alternateFilenames;

    const std::string& id() const { return filename; }

    bool operator==(const DownloadableRuntimeModel&) const = default;

    // The five catalogue models, built once and kept for the life of the process.
    static const std::vector<DownloadableRuntimeModel>& catalog();
};

// The quantization named at the end of a model file name ("UD-Q4_K_XL", "Q6_K"), else
// "Unknown quantization". Only upper-case names are recognised.
std::string quantizationLabel(std::string_view filename);

}  // namespace quillora
