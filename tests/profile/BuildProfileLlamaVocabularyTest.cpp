// Profiles built from the vocabularies of real tokenizers, read through llama.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "foundation/Crypto.h"
#include "foundation/Files.h"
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

// The SHA-256 of each profile as the first writer wrote it, at the build time and host of the
// test: a faster build must write the same bytes. QUILLORA_PRINT_PROFILE_DIGESTS=1 prints them.
const std::map<std::string, std::string>& recordedProfileDigests()
{
    static const std::map<std::string, std::string> digests = {
        {"llama-spm", "0631a5c572c6ad9a1a2ce3e2cc7cb8397a45303a2614bdf427833b5ebe59e29d"},
        {"phi-3", "f62ebab43060c9f71799a4e60e277112c6c4199220b9f08c3a624ecb38880c52"},
        {"gpt-2", "f93ce8ce7ea37f79928774266b2ad701e433077c66c122e3ce4de91928f185e9"},
        {"deepseek-coder", "b11c77302a20fecd50d2c1632b72c78b6c03b9a516b55d41c54184ac7e56b5d2"},
        {"starcoder", "4ff026b67c641ed0b52af0b5aed99e555ac9907b31514514d9920ce58c2a04a6"},
        {"bert-bge", "b557cbfbc5b4d110fc10b541b6b6c7b06744139a58058dca6737015d0f56fc88"},
        {"qwen2", "e24dbe81bd5d62e33203f7cf4e68c26d9609d29c034f2e6e0ccad091fd1bf54f"},
    };
    return digests;
}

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
    const std::string digest = foundation::crypto::sha256Hex(foundation::files::readFile(url));
    if (std::getenv("QUILLORA_PRINT_PROFILE_DIGESTS") != nullptr) {
        std::printf("        {\"%s\", \"%s\"},\n", GetParam(), digest.c_str());
    } else {
        EXPECT_EQ(digest, recordedProfileDigests().at(GetParam()));
    }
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
