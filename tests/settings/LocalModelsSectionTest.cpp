#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/URLComponents.h"
#include "settings/tabs/LocalModelsSection.h"
#include "support/ModelsTabFixture.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using platform::FileChooserRequest;

class LocalModelsSectionTest : public ::testing::Test, protected testing::ModelsTabFixture {
protected:
    std::vector<std::string> listed()
    {
        std::vector<std::string> names;
        for (const auto& item : localModelsSection(*view).modelItems) {
            names.push_back(item.title);
        }
        return names;
    }
    // Chooses `file` in the upload panel and runs the import to its end.
    void upload(const fs::path& file)
    {
        chooser.setAnswer(file);
        view->presentLocalModelUploadPanel();
        ASSERT_TRUE(view->localModelImportTask());
        ASSERT_TRUE(executor().runUntil([&] { return view->localModelImportTask()->isFinished(); }));
        executor().runUntilIdle();
    }
    fs::path chosen(const std::string& name, std::string_view contents)
    {
        const fs::path path = elsewhere.path() / name;
        testing::writeText(path, contents);
        return path;
    }

    testing::TemporaryDirectory elsewhere;
};

TEST_F(LocalModelsSectionTest, CaptionFollowsTheEngineAndNoModelsShowsItsText)
{
    makeView();
    const std::vector<std::pair<SuggestionEngineKind, std::string_view>> cases{
        {SuggestionEngineKind::llamaOpenSource, LocalModelsSection::localEngineCaption},
        {SuggestionEngineKind::hybridLocalCloud, LocalModelsSection::localEngineCaption},
        {SuggestionEngineKind::openAICloud, LocalModelsSection::otherEngineCaption},
        {SuggestionEngineKind::appleIntelligence, LocalModelsSection::otherEngineCaption},
    };
    for (const auto& [engine, caption] : cases) {
        settings->setSelectedEngine(engine);
        EXPECT_EQ(localModelsSection(*view).caption, caption) << toRawValue(engine);
    }
    EXPECT_EQ(LocalModelsSection::otherEngineCaption,
              "These models are used when Engine is set to Open Source or Hybrid.");
    const auto section = localModelsSection(*view);
    EXPECT_EQ(section.noModelsText, "No local GGUF models found. Download one below or add your own model file.");
    EXPECT_TRUE(section.modelItems.empty());
    EXPECT_EQ(section.selectedFilename, "");
}

TEST_F(LocalModelsSectionTest, PickerShowsStemsSelectsTheFirstByDefaultAndStoresAChoice)
{
    install("my-model.Q4_K_M.gguf");
    install("other.gguf");
    makeView();
    const auto section = localModelsSection(*view);
    EXPECT_FALSE(section.noModelsText);
    EXPECT_EQ(listed(), (std::vector<std::string>{"my-model.Q4_K_M", "other"}));
    EXPECT_EQ(section.modelItems[0].value, "my-model.Q4_K_M.gguf");
    EXPECT_EQ(localModelsSection(SuggestionEngineKind::llamaOpenSource, runtimeModel->availableModels(), std::nullopt,
                                 state())
                  .selectedFilename,
              "my-model.Q4_K_M.gguf");

    view->selectLocalModel("other.gguf");
    ASSERT_TRUE(executor().runUntil([&] { return runtimeModel->selectedModelFilename() == "other.gguf"; }));
    EXPECT_EQ(localModelsSection(*view).selectedFilename, "other.gguf");
    EXPECT_EQ(defaults.value("selectedRuntimeModelFilename")->stringValue(), "other.gguf");
}

TEST_F(LocalModelsSectionTest, RefreshReadsTheDownloadStatesAndTheFolderAgain)
{
    makeView();
    const std::string catalogued = downloads->catalogModels().front().filename;
    install(catalogued);
    install("added.gguf");
    EXPECT_TRUE(listed().empty());
    view->refreshLocalModels();
    executor().runUntilIdle();
    EXPECT_EQ(listed(), std::vector<std::string>{"added"});
    const ModelDownloadState onDisk = downloads->installedState(downloads->catalogModels().front());
    EXPECT_NE(onDisk, ModelDownloadState::idle());
    EXPECT_EQ(downloads->modelStates().value().at(catalogued), onDisk);
}

TEST_F(LocalModelsSectionTest, OpenLocalFolderCreatesAndOpensItOrOpensNothing)
{
    makeView();
    fs::remove_all(models.path());
    view->openLocalModelFolder();
    EXPECT_TRUE(fs::is_directory(models.path()));
    EXPECT_EQ(opener.openedURLs(), std::vector<std::string>{foundation::fileURL(models.path().string())});

    fs::remove_all(models.path());
    testing::writeText(models.path(), "a plain file where the folder should be");
    view->openLocalModelFolder();
    EXPECT_EQ(opener.openedURLs().size(), 1u);
}

TEST_F(LocalModelsSectionTest, UploadPanelAsksForOneGgufFileAndCancellingChangesNothing)
{
    makeView();
    const SettingsViewState before = state();
    view->presentLocalModelUploadPanel();
    EXPECT_EQ(chooser.requests(), (std::vector<FileChooserRequest>{{"Add a Local GGUF Model File", "Add", {"gguf"}}}));
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(view->localModelImportTask());
}

TEST_F(LocalModelsSectionTest, UploadShowsItsProgressThenItsOutcome)
{
    struct Case {
        std::string name;
        std::string contents;
        std::string message;
        MenuBarStatusColorRole color;
        bool listed;
    };
    const std::string model = testing::readText(testing::vocabularyPath("llama-spm"));
    const std::vector<Case> cases{
        {"x.gguf", model, "Imported x.", MenuBarStatusColorRole::secondary, true},
        {"bad.gguf", "plain text, no model", "Adding the model failed: ", MenuBarStatusColorRole::red, false},
        {"failed-notes.gguf", model, "Imported failed-notes.", MenuBarStatusColorRole::red, true},
    };
    install("kept.gguf");
    makeView();
    for (const auto& c : cases) {
        chooser.setAnswer(chosen(c.name, c.contents));
        view->presentLocalModelUploadPanel();
        auto section = localModelsSection(*view);
        EXPECT_EQ(section.importMessage, "Validating " + c.name + "\u2026");
        EXPECT_EQ(section.uploadTitle, "Adding");
        EXPECT_FALSE(section.isUploadEnabled);
        EXPECT_EQ(section.importMessageColor,
                  c.name.starts_with("failed") ? MenuBarStatusColorRole::red : MenuBarStatusColorRole::secondary);

        ASSERT_TRUE(executor().runUntil([&] { return view->localModelImportTask()->isFinished(); }));
        executor().runUntilIdle();
        section = localModelsSection(*view);
        ASSERT_TRUE(section.importMessage);
        EXPECT_TRUE(section.importMessage->starts_with(c.message)) << *section.importMessage;
        EXPECT_EQ(section.importMessageColor, c.color) << c.name;
        EXPECT_TRUE(section.isUploadEnabled);
        EXPECT_EQ(section.uploadTitle, "Add Model File");
        EXPECT_EQ(fs::exists(models.path() / c.name), c.listed) << c.name;
        EXPECT_EQ(runtimeModel->selectedModelFilename(), "kept.gguf");
    }
    EXPECT_EQ(listed(), (std::vector<std::string>{"failed-notes", "kept", "x"}));
    EXPECT_EQ(*state().localModelImportMessage, "Imported failed-notes.");
}

TEST_F(LocalModelsSectionTest, AFailedUploadShowsTheRedactedDescription)
{
    makeView();
    upload(chosen("bad.gguf", "plain text"));
    EXPECT_EQ(
        state().localModelImportMessage,
        "Adding the model failed: Model file does not start with a valid GGUF header. The file may be corrupt or the "
        "wrong format.");

    upload(elsewhere.path() / "private-name.gguf");
    EXPECT_EQ(state().localModelImportMessage,
              "Adding the model failed: Couldn't read <redacted local file: 17 chars, .gguf> for validation.");
}

TEST_F(LocalModelsSectionTest, DeletionAsksThenDeletesOrCancelsAndAnEngineChangeDismissesIt)
{
    install("my-model.Q4_K_M.gguf");
    install("other.gguf");
    makeView();
    const RuntimeModelOption model = runtimeModel->availableModels().front();
    EXPECT_EQ(modelDeletionMessage(model), "Remove my-model.Q4_K_M from Quillora's local models folder?");

    view->requestModelDeletion(model);
    view->cancelModelDeletion();
    EXPECT_FALSE(state().pendingDeletionModel);
    EXPECT_TRUE(fs::exists(model.url));

    view->requestModelDeletion(model);
    settings->setSelectedEngine(settings->selectedEngine.value() == SuggestionEngineKind::grokCloud
                                    ? SuggestionEngineKind::openAICloud
                                    : SuggestionEngineKind::grokCloud);
    EXPECT_FALSE(state().pendingDeletionModel);
    EXPECT_TRUE(fs::exists(model.url));

    view->requestModelDeletion(model);
    view->confirmModelDeletion();
    executor().runUntilIdle();
    EXPECT_FALSE(state().pendingDeletionModel);
    EXPECT_FALSE(fs::exists(model.url));
    EXPECT_EQ(listed(), std::vector<std::string>{"other"});
}

}  // namespace
}  // namespace quillora
