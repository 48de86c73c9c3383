#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/URLComponents.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/ModelDownloadManager.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedPowerState.h"
#include "settings/controls/DownloadableModelCatalogView.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using Control = DownloadableModelRow::Control;
using Bar = DownloadableModelRow::Bar;

const DownloadableRuntimeModel& smallModel() { return DownloadableRuntimeModel::catalog().front(); }

DownloadableModelRowPresentation rowIn(ModelDownloadState state, std::optional<std::string> selected = std::nullopt,
                                       std::string recommended = "another.gguf")
{
    return presentation(DownloadableModelRow{.model = smallModel(),
                                             .state = std::move(state),
                                             .recommendation = {.filename = std::move(recommended)},
                                             .selectedModelFilename = std::move(selected)});
}

TEST(DownloadableModelRow, EachStateShowsItsStatusControlAndBar)
{
    struct Case {
        std::string name;
        ModelDownloadState state;
        std::string statusLine;
        ModelRowColorRole color;
        Control control;
        std::optional<std::string> percent;
        Bar bar;
        double barValue;
    };
    const std::vector<Case> cases{
        {"idle", ModelDownloadState::idle(), "Not installed  \u2022  ~0.6 GB", ModelRowColorRole::secondary,
         Control::get, std::nullopt, Bar::none, 0},
        {"downloading without a value", ModelDownloadState::downloading(std::nullopt), "Downloading  \u2022  ~0.6 GB",
         ModelRowColorRole::blue, Control::progress, std::nullopt, Bar::indeterminate, 0},
        {"just started", ModelDownloadState::downloading(0.0), "Downloading 0%  \u2022  ~0.6 GB",
         ModelRowColorRole::blue, Control::progress, "0%", Bar::determinate, 0},
        {"an eighth", ModelDownloadState::downloading(0.125), "Downloading 13%  \u2022  ~0.6 GB",
         ModelRowColorRole::blue, Control::progress, "13%", Bar::determinate, 0.125},
        {"more than announced", ModelDownloadState::downloading(1.2), "Downloading 120%  \u2022  ~0.6 GB",
         ModelRowColorRole::blue, Control::progress, "120%", Bar::determinate, 1},
        {"installed", ModelDownloadState::downloaded(), "Installed  \u2022  ~0.6 GB", ModelRowColorRole::green,
         Control::installedMark, std::nullopt, Bar::none, 0},
        {"failed", ModelDownloadState::failed("x"), "Download failed  \u2022  ~0.6 GB", ModelRowColorRole::red,
         Control::retry, std::nullopt, Bar::none, 0},
    };
    for (const auto& c : cases) {
        const auto row = rowIn(c.state);
        EXPECT_EQ(row.statusLine, c.statusLine) << c.name;
        EXPECT_EQ(row.statusColor, c.color) << c.name;
        EXPECT_EQ(row.control, c.control) << c.name;
        EXPECT_EQ(row.percentText, c.percent) << c.name;
        EXPECT_EQ(row.bar, c.bar) << c.name;
        EXPECT_DOUBLE_EQ(row.barValue, c.barValue) << c.name;
        EXPECT_EQ(row.failureMessage.has_value(), c.control == Control::retry) << c.name;
    }
}

TEST(DownloadableModelRow, FailureMessageShowsTheHomeFolderAsTilde)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const auto row = rowIn(ModelDownloadState::failed("Could not write " + std::string(home) + "/Downloads/part"));
    EXPECT_EQ(row.failureMessage, "Could not write ~/Downloads/part");
}

TEST(DownloadableModelRow, StemBadgeAndSelectionFollowTheirInputs)
{
    const auto plain = rowIn(ModelDownloadState::idle());
    EXPECT_EQ(plain.displayName, "Qwen3.5-0.8B-Base.i1-Q6_K");
    EXPECT_FALSE(plain.stemText);
    EXPECT_FALSE(plain.isRecommended);
    EXPECT_FALSE(plain.isSelected);
    EXPECT_EQ(plain.borderWidth, 1);

    DownloadableRuntimeModel renamed = smallModel();
    renamed.displayName = "Small and quick";
    const auto shown = presentation(DownloadableModelRow{
        .model = renamed, .recommendation = {.filename = renamed.filename}, .selectedModelFilename = renamed.filename});
    EXPECT_EQ(shown.stemText, "(Qwen3.5-0.8B-Base.i1-Q6_K)");
    EXPECT_TRUE(shown.isRecommended);
    EXPECT_TRUE(shown.isSelected);
    EXPECT_EQ(shown.borderWidth, 1.5);
    EXPECT_EQ(shown.control, Control::get);
    EXPECT_EQ(DownloadableModelRow::recommendedHelp,
              "Based on this computer's processor and memory, this is the model we recommend.");
}

// The catalogue over a real download manager whose models folder is temporary.
class ModelCatalogTest : public ::testing::Test {
protected:
    DownloadableModelCatalogView catalogue(std::optional<std::vector<DownloadableRuntimeModel>> models = std::nullopt)
    {
        manager = ModelDownloadManager::create(
            [](auto&&...) -> std::shared_ptr<platform::URLSession> { return nullptr; },
            {.runtimeDirectory = folder.path() / "Quillora" / "LlamaRuntime", .catalog = std::move(models)});
        DownloadableModelCatalogView view;
        view.modelDownloadManager = manager;
        view.onRefreshModels = [this] { ++refreshes; };
        return view;
    }
    static std::vector<std::string> names(const std::vector<DownloadableModelRow>& rows)
    {
        std::vector<std::string> result;
        for (const auto& row : rows) {
            result.push_back(row.model.filename);
        }
        return result;
    }
    static std::vector<std::string> recommended(const DownloadableModelCatalogView::Lists& lists)
    {
        std::vector<std::string> result;
        for (const auto* rows : {&lists.rows, lists.advancedRows ? &*lists.advancedRows : nullptr}) {
            for (const auto& row : rows ? *rows : std::vector<DownloadableModelRow>{}) {
                if (presentation(row).isRecommended) {
                    result.push_back(row.model.filename);
                }
            }
        }
        return result;
    }

    foundation::VirtualTimeExecutor executor;
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::ScriptedHardwareInfo hardware{{.physicalMemory = 64ull << 30}};
    platform::HardwareInfo::Install hardwareInstall{hardware};
    testing::TemporaryDirectory folder;
    platform::RecordingUrlOpener opener;
    std::shared_ptr<ModelDownloadManager> manager;
    int refreshes = 0;
};

TEST_F(ModelCatalogTest, AdvancedModelsSitInTheirGroupOnlyWhenThereAreAny)
{
    const auto& all = DownloadableRuntimeModel::catalog();
    auto lists = catalogue().lists();
    EXPECT_EQ(names(lists.rows), (std::vector<std::string>{all[0].filename, all[1].filename, all[2].filename}));
    ASSERT_TRUE(lists.advancedRows);
    EXPECT_EQ(names(*lists.advancedRows), (std::vector<std::string>{all[3].filename, all[4].filename}));
    EXPECT_FALSE(catalogue().showsAdvancedModels);

    lists = catalogue(std::vector{all[3], all[4]}).lists();
    EXPECT_TRUE(lists.rows.empty());
    EXPECT_EQ(lists.advancedRows->size(), 2u);

    lists = catalogue(std::vector{all[0], all[1]}).lists();
    EXPECT_FALSE(lists.advancedRows);
    for (const auto& row : lists.rows) {
        EXPECT_EQ(row.state, ModelDownloadState::idle());
    }
}

TEST_F(ModelCatalogTest, TheBadgeFollowsTheMachineAtEachDrawing)
{
    const auto& all = DownloadableRuntimeModel::catalog();
    const auto view = catalogue();
    EXPECT_EQ(recommended(view.lists()), std::vector<std::string>{all[4].filename});
    power.setLowPowerModeEnabled(true);
    EXPECT_EQ(recommended(view.lists()), std::vector<std::string>{all[0].filename});
}

TEST_F(ModelCatalogTest, SelectionReachesOnlyTheSelectedRow)
{
    auto view = catalogue();
    auto isSelected = [](const DownloadableModelRow& row) { return presentation(row).isSelected; };
    EXPECT_EQ(std::ranges::count_if(view.lists().rows, isSelected), 0);
    view.selectedModelFilename = DownloadableRuntimeModel::catalog()[1].filename;
    const auto rows = view.lists().rows;
    EXPECT_EQ(std::ranges::count_if(rows, isSelected), 1);
    EXPECT_TRUE(isSelected(rows[1]));
}

// "Add Your Own" makes the folder, opens it and always says what happened: a press is never met
// with silence, and where nothing can open the folder the user learns where to put the file.
TEST_F(ModelCatalogTest, FolderActionsCreateAndOpenTheFolderAndSayWhatHappened)
{
    const auto view = catalogue();
    const std::string folderText = view.folderText();
    EXPECT_TRUE(folderText.ends_with("/Quillora/LlamaRuntime")) << folderText;
    EXPECT_EQ(DownloadableModelCatalogView::folderHint, "Put a .gguf model file into this folder, then press Refresh.");

    EXPECT_EQ(
        view.addYourOwn(opener),
        (DownloadableModelCatalogView::FolderNote{
            "Opening the models folder " + folderText + ". Put a .gguf model file there, then press Refresh.", false}));
    EXPECT_TRUE(fs::is_directory(manager->runtimeDirectoryURL()));
    EXPECT_EQ(opener.openedURLs(),
              std::vector<std::string>{foundation::fileURL(manager->runtimeDirectoryURL().string())});

    opener.setAnswer(false);
    EXPECT_EQ(view.addYourOwn(opener),
              (DownloadableModelCatalogView::FolderNote{"No program on this desktop opens folders. Copy a .gguf model "
                                                        "file to " +
                                                            folderText + " yourself, then press Refresh.",
                                                        true}));

    // Without the runtime the refresh is the embedding's alone and says nothing.
    EXPECT_EQ(view.refresh(), DownloadableModelCatalogView::FolderNote{});
    EXPECT_EQ(refreshes, 1);

    fs::remove_all(folder.path() / "Quillora");
    testing::writeText(folder.path() / "Quillora", "a file where a folder should be");
    const DownloadableModelCatalogView::FolderNote refused = view.addYourOwn(opener);
    EXPECT_TRUE(refused.isProblem);
    EXPECT_TRUE(refused.text.starts_with("The models folder " + folderText + " could not be made: ")) << refused.text;
    EXPECT_EQ(opener.openedURLs().size(), 2u) << "nothing is opened";
}

TEST_F(ModelCatalogTest, CancelWithoutARunningDownloadChangesNothing)
{
    const auto view = catalogue();
    const auto before = manager->modelStates().value();
    view.lists().rows.front().onCancel();
    executor.runUntilIdle();
    EXPECT_EQ(manager->modelStates().value(), before);
    EXPECT_TRUE(manager->downloadTasks().empty());
}

}  // namespace
}  // namespace quillora
