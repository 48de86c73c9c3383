// Profiles built from the vocabularies of real tokenizers, read through llama.cpp.
#include <gtest/gtest.h>

#include <string>

#include "local_models/LlamaVocabIntrospector.h"
#include "profile/ACPFModelFamily.h"
#include "profile/ACPFProfileLocation.h"
#include "profile/BuildProfile.h"
#include "support/LoadedLlamaModel.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using testing::loadLlamaModel;
using testing::vocabularyPath;

class BuildProfileFromLlamaVocabulary : public ::testing::TestWithParam<const char*> {};

TEST_P(BuildProfileFromLlamaVocabulary, BuildsAProfileThatReopensForTheModelAndPassesItsChecks)
{
    testing::TemporaryDirectory folder;
    const std::filesystem::path modelPath = vocabularyPath(GetParam());
    const auto model = loadLlamaModel(modelPath);
    const LlamaVocabIntrospector vocabulary(model.get());
    const int64_t n = vocabulary.vocabSize();
    const std::string fileName = modelPath.filename().string();
    const std::string family = ACPFModelFamily::resolvedFamily(fileName, n);
    const std::filesystem::path url = ACPFProfileLocation::profileURL(folder / fileName);
    const auto buildTime = foundation::WallTime::fromTimeIntervalSince1970(1'760'000'000);
    ConsoleReporter quiet(true);

    const BuildSummary summary = BuildProfile::build(vocabulary, family, url, quiet, buildTime, "test-host");

    // Opened as the runtime opens a model's profile: the digest computed from the model again.
    const auto tokenBytes = [&vocabulary](int32_t id) { return vocabulary.tokenBytes(id); };
    const MmapAutocompleteProfile profile(url, n, tokenBytes, family);
    EXPECT_EQ(profile.modelFamily(), family);
    EXPECT_EQ(profile.vocabularySize(), n);
    EXPECT_EQ(summary.vocabSize, n);
    EXPECT_EQ(profile.tokenizerDigest().description(), summary.tokenizerDigestHexPrefix);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(url)), summary.fileSize);
    const ProfileSelfCheck::Report report = ProfileSelfCheck::run(
        profile, [&](int64_t id) { return tokenBytes(static_cast<int32_t>(id)); }, n);
    EXPECT_EQ(report.failures, std::vector<ProfileSelfCheck::Failure>{});

    // The fingerprint is the same for the file loaded again, and is what the profile records.
    const auto again = loadLlamaModel(modelPath);
    EXPECT_EQ(LlamaVocabIntrospector(again.get()).tokenizerFingerprint(), summary.ggufMetadataDigest);
    EXPECT_EQ(profile.validationStrings()[0], summary.ggufMetadataDigest);

    // Special tokens are never offered, and a build of the same vocabulary gives the same profile.
    for (const auto& [id, role] : vocabulary.roleByID()) {
        if (vocabulary.isControl(id)) {
            EXPECT_TRUE(profile.isSuppressed(id, CompletionMode::prose)) << id;
        }
    }
    EXPECT_EQ(BuildProfile::build(vocabulary, family, std::nullopt, quiet, buildTime, "test-host"), summary);
}

// SentencePiece, byte-level BPE and WordPiece tokenizers.
INSTANTIATE_TEST_SUITE_P(Tokenizers, BuildProfileFromLlamaVocabulary,
                         ::testing::Values("llama-spm", "phi-3", "gpt-2", "deepseek-coder", "starcoder", "bert-bge",
                                           "qwen2"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace quillora
