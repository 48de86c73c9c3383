// Binding the loaded model's autocomplete profile, and rebuilding the file beside the model
// when it is missing, stale or damaged.

#include <exception>
#include <system_error>

#include "foundation/Files.h"
#include "foundation/WallTime.h"
#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/LlamaVocabIntrospector.h"
#include "profile/ACPFModelFamily.h"
#include "profile/ACPFProfileLocation.h"
#include "profile/ACPFTokenizerDigest.h"
#include "profile/BuildProfile.h"
#include "profile/ConsoleReporter.h"

namespace quillora {

namespace fs = std::filesystem;

namespace {

std::string modelFamilyOf(const fs::path& modelFileURL, int64_t vocabSize)
{
    return ACPFModelFamily::resolvedFamily(modelFileURL.filename().string(), vocabSize);
}

// Opens the file with everything a profile of this model must carry: the model's vocabulary
// size, family and tokenizer digest. Throws the digest's, the file's and the format's errors.
std::shared_ptr<const MmapAutocompleteProfile> openForModel(const fs::path& profileURL,
                                                            const LlamaVocabIntrospector& source,
                                                            const std::string& family)
{
    const ACPFTokenizerDigestValue digest = ACPFTokenizerDigest::computeForLlamaVocabulary(source.vocabSize(), source);
    return std::make_shared<const MmapAutocompleteProfile>(profileURL, source.vocabSize(), family, digest);
}

bool fileExists(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

}  // namespace

std::shared_ptr<const MmapAutocompleteProfile> LlamaRuntimeCore::bindAutocompleteProfile()
{
    if (mmapAutocompleteProfile_) {
        return mmapAutocompleteProfile_;
    }
    if (!preparedRuntime_ || !model_) {
        throw LlamaRuntimeError::generationFailed("The llama model file path is unavailable for profile loading.");
    }
    const fs::path modelFileURL = preparedRuntime_->resolvedRuntime.modelFileURL;
    const fs::path profileURL = ACPFProfileLocation::profileURL(modelFileURL);
    const LlamaVocabIntrospector source(model_.get());
    const std::string family = modelFamilyOf(modelFileURL, source.vocabSize());
    // The digest is computed before the file is touched, so its error is passed on here.
    const ACPFTokenizerDigestValue digest = ACPFTokenizerDigest::computeForLlamaVocabulary(source.vocabSize(), source);
    if (fileExists(profileURL)) {
        try {
            mmapAutocompleteProfile_ =
                std::make_shared<const MmapAutocompleteProfile>(profileURL, source.vocabSize(), family, digest);
            return mmapAutocompleteProfile_;
        } catch (const std::exception&) {
            // A stale or damaged file is simply rebuilt.
        }
    }
    rebuildProfileIfNeeded(modelFileURL);
    mmapAutocompleteProfile_ =
        std::make_shared<const MmapAutocompleteProfile>(profileURL, source.vocabSize(), family, digest);
    return mmapAutocompleteProfile_;
}

void LlamaRuntimeCore::rebuildProfileIfNeeded(const fs::path& modelFileURL)
{
    if (!model_) {
        throw LlamaRuntimeError::unavailable("No local model is loaded for profile generation.");
    }
    const LlamaVocabIntrospector source(model_.get());
    const std::string family = modelFamilyOf(modelFileURL, source.vocabSize());
    const fs::path profileURL = ACPFProfileLocation::profileURL(modelFileURL);
    if (fileExists(profileURL)) {
        try {
            openForModel(profileURL, source, family);
            return;
        } catch (const std::exception&) {
            // Not a profile of this model: build a new one.
        }
        foundation::files::removeIgnoringErrors(profileURL);
    }
    ConsoleReporter quiet(true);
    BuildProfile::buildBesideModel(source, family, modelFileURL, quiet, foundation::WallTime::now());
}

void LlamaRuntimeCore::bindLoadedModelProfile()
{
    if (!model_) {
        throw LlamaRuntimeError::unavailable("No local model is loaded for profile generation.");
    }
    if (vocabulary() == nullptr) {
        throw LlamaRuntimeError::generationFailed("Unable to access the model vocabulary.");
    }
    bindAutocompleteProfile();
}

}  // namespace quillora
