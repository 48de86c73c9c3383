// Binding the loaded model's autocomplete profile: opening a valid file beside the model,
// rebuilding a missing, stale or damaged one, and what a failed rebuild leaves behind.

#include "RuntimeCoreTesting.h"

#include "foundation/Files.h"
#include "local_models/LlamaVocabIntrospector.h"
#include "profile/ACPFModelFamily.h"
#include "profile/ACPFProfileLocation.h"
#include "profile/BuildProfile.h"

#include <fstream>

namespace quillora::testing {
namespace {

namespace fs = std::filesystem;

// Every file name in the folder, sorted.
std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

class ProfileBindingTest : public ::testing::Test {
protected:
    fs::path profileURL() const { return ACPFProfileLocation::profileURL(model.modelURL); }
    int64_t vocabSize() const { return llama_vocab_n_tokens(model.core.vocabulary()); }

    CoreWithPrivateModel model{"Tiny Test Model.gguf"};
};

TEST_F(ProfileBindingTest, BuildsAMissingProfileOnceAndKeepsItUntilUnload)
{
    const auto profile = model.core.bindAutocompleteProfile();

    ASSERT_NE(profile, nullptr);
    // The name has no known family: the fallback family is expected and written.
    EXPECT_EQ(profile->modelFamily(), ACPFModelFamily::fallbackFamily("Tiny Test Model.gguf", vocabSize()));
    EXPECT_EQ(profile->vocabularySize(), vocabSize());
    // Exactly the profile lies beside the model: the building file was moved into place.
    EXPECT_EQ(filesIn(model.folder.path()),
              (std::vector<std::string>{"Tiny Test Model.gguf", profileURL().filename().string()}));

    // A bound profile is returned without touching the file system.
    fs::rename(profileURL(), model.folder / "moved-away.bin");
    EXPECT_EQ(model.core.bindAutocompleteProfile(), profile);
    fs::rename(model.folder / "moved-away.bin", profileURL());

    // After unload and a new load the valid file is opened again, not rebuilt.
    const auto builtAt = fs::last_write_time(profileURL());
    model.core.unload();
    EXPECT_EQ(model.core.mmapAutocompleteProfile(), nullptr);
    model.core.load(resolvedRuntime(model.modelURL), testConfiguration());
    model.core.bindLoadedModelProfile();
    ASSERT_NE(model.core.mmapAutocompleteProfile(), nullptr);
    EXPECT_NE(model.core.mmapAutocompleteProfile(), profile);
    EXPECT_EQ(fs::last_write_time(profileURL()), builtAt);
    EXPECT_EQ(model.core.mmapAutocompleteProfile()->buildDate(), profile->buildDate());
}

TEST_F(ProfileBindingTest, RebuildsAFileThatDoesNotBelongToTheModelOrIsDamaged)
{
    model.core.bindAutocompleteProfile();
    const foundation::Bytes valid = foundation::files::readFile(profileURL());
    foundation::Bytes truncated(valid.begin(), valid.begin() + static_cast<ptrdiff_t>(valid.size() / 2));
    foundation::Bytes corrupted = valid;
    std::fill(corrupted.begin(), corrupted.begin() + 64, uint8_t{0xFF});
    const struct {
        const char* name;
        foundation::Bytes bytes;
    } cases[] = {
        {"made for another model family", valid},
        {"truncated", truncated},
        {"corrupted header", corrupted},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const fs::path otherModel = model.folder / (std::string("Other ") + name + ".gguf");
        fs::copy_file(model.modelURL, otherModel);
        const fs::path otherProfile = ACPFProfileLocation::profileURL(otherModel);
        foundation::files::writeFileAtomically(otherProfile, bytes);
        LlamaRuntimeCore core;
        core.load(resolvedRuntime(otherModel), testConfiguration());

        const auto profile = core.bindAutocompleteProfile();

        EXPECT_EQ(profile->modelFamily(), ACPFModelFamily::fallbackFamily(otherModel.filename().string(), vocabSize()));
        EXPECT_EQ(MmapAutocompleteProfile(otherProfile).modelFamily(), profile->modelFamily());
        core.unload();
        fs::remove(otherModel);
        fs::remove(otherProfile);
        EXPECT_EQ(filesIn(model.folder.path()),
                  (std::vector<std::string>{"Tiny Test Model.gguf", profileURL().filename().string()}));
    }
}

TEST_F(ProfileBindingTest, AFailedRebuildLeavesNeitherProfileNorBuildingFileAndIsTriedAgain)
{
    // A folder in the profile's place cannot be removed or replaced by the built file.
    fs::create_directory(profileURL());
    foundation::files::writeFileAtomically(profileURL() / "keep", foundation::Bytes{1});

    EXPECT_THROW(model.core.bindAutocompleteProfile(), foundation::files::FileError);
    EXPECT_EQ(model.core.mmapAutocompleteProfile(), nullptr);
    EXPECT_EQ(filesIn(model.folder.path()),
              (std::vector<std::string>{"Tiny Test Model.gguf", profileURL().filename().string()}));

    fs::remove_all(profileURL());
    EXPECT_NE(model.core.bindAutocompleteProfile(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(profileURL()));
}

TEST(ProfileBindingWithoutModelTest, FailsWithTheRuntimeErrors)
{
    LlamaRuntimeCore core;
    const LlamaRuntimeError eager = runtimeErrorOf([&] { core.bindLoadedModelProfile(); });
    EXPECT_EQ(eager, LlamaRuntimeError::unavailable("No local model is loaded for profile generation."));
    const LlamaRuntimeError binding = runtimeErrorOf([&] { core.bindAutocompleteProfile(); });
    EXPECT_EQ(binding,
              LlamaRuntimeError::generationFailed("The llama model file path is unavailable for profile loading."));
}

}  // namespace
}  // namespace quillora::testing
