#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolButton>

#include "foundation/Crypto.h"
#include "menubar/views/MenuColors.h"
#include "settings/tabs/LocalModelsSection.h"
#include "settings/views/DiagnosticsTabWidget.h"
#include "settings/views/DownloadableModelCatalogWidget.h"
#include "settings/views/ModelsTabWidget.h"
#include "settings/views/QtFileChooser.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsViewWidget.h"
#include "support/ModelsTabFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;
constexpr auto openAI = CloudSuggestionProvider::openAI;
constexpr auto anthropic = CloudSuggestionProvider::anthropic;
const std::string kBody = "GGUF and then the weights of a small model";

// A catalogue of five small models whose files the scripted sessions can deliver.
std::vector<DownloadableRuntimeModel> smallCatalogue()
{
    std::vector<DownloadableRuntimeModel> models;
    const std::vector<std::pair<std::string, double>> entries{{"tiny-a.Q4_K_M.gguf", 0.6},
                                                              {"tiny-b.Q4_K_M.gguf", 1.2},
                                                              {"tiny-c.Q4_K_M.gguf", 2.5},
                                                              {"tiny-d.Q6_K.gguf", 3.1},
                                                              {"tiny-e.Q4_K_M.gguf", 5.0}};
    for (std::size_t index = 0; index < entries.size(); ++index) {
        DownloadableRuntimeModel model;
        model.filename = entries[index].first;
        model.displayName = fs::path(model.filename).stem().string();
        model.downloadURL = "https://models.example.com/" + model.filename;
        model.approximateSizeInGigabytes = entries[index].second;
        model.expectedSizeBytes = static_cast<int64_t>(kBody.size());
        model.sha256 = foundation::crypto::sha256Hex(std::string_view(kBody));
        model.isAdvanced = index >= 3;
        models.push_back(std::move(model));
    }
    return models;
}

class ModelsTabWidgetTest : public ::testing::Test, protected testing::ModelsTabFixture {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    ~ModelsTabWidgetTest() override { widget.reset(); }

    // Builds the view and its window on `tab`, shown and refreshed.
    void show(SettingsTab tab = SettingsTab::models)
    {
        widget.reset();
        makeView();
        widget = std::make_unique<SettingsViewWidget>(*view);
        widget->resize(800, 1400);
        widget->show();
        settle();
        view->selectTab(tab);
        settle();
    }
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            executor().runUntilIdle();
            testing::settleQtEvents();
        }
    }
    ModelsTabWidget& tab() { return *dynamic_cast<ModelsTabWidget*>(widget->tabContent()); }
    // Puts the catalogue's five models into its five states.
    void driveCatalogueStates()
    {
        const auto& all = downloads->catalogModels();
        testing::writeText(models.path() / all[3].filename, kBody);
        downloads->refreshModelStates();
        for (const std::size_t index : {1u, 2u, 4u}) {
            downloads->startDownload(all[index]);
        }
        executor().runUntilIdle();
        ASSERT_EQ(sessions.size(), 3u);
        auto delegateOf = [&](std::size_t session) -> platform::URLSessionDownloadDelegate& {
            return *sessions[session]->delegate;
        };
        delegateOf(0).didWriteData(*sessions[0], *sessions[0]->task, 10, 10, -1);
        delegateOf(1).didWriteData(*sessions[1], *sessions[1]->task, 5, 5, 40);
        sessions[2]->fail(platform::URLError(platform::URLError::Code::badServerResponse));
        const std::string failing = all[4].filename;
        ASSERT_TRUE(executor().runUntil([&] {
            return std::holds_alternative<ModelDownloadState::Failed>(
                downloads->modelStates().value().at(failing).stateCase());
        }));
        settle();
    }

    std::unique_ptr<SettingsViewWidget> widget;
};

TEST_F(ModelsTabWidgetTest, EnginePickerAndItsDependentRows)
{
    show();
    QComboBox* picker = tab().enginePicker();
    ASSERT_EQ(picker->count(), 6);
    // The system model, which Linux lacks, is listed with its one reason and cannot be chosen.
    EXPECT_EQ(picker->itemText(0), "System Model [BETA] \u2014 No on-device system model on Linux");
    const auto* items = static_cast<QStandardItemModel*>(picker->model());
    EXPECT_FALSE(items->item(0)->isEnabled());
    EXPECT_TRUE(items->item(1)->isEnabled());

    picker->activated(2);
    settle();
    EXPECT_EQ(settings->selectedEngine.value(), SuggestionEngineKind::hybridLocalCloud);
    EXPECT_TRUE(tab().refinementPicker()->isVisibleTo(widget.get()));
    EXPECT_EQ(tab().hybridStatus()->firstLine()->text(), "Local-first");
    EXPECT_EQ(tab().hybridStatus()->secondLine()->text(), "gpt-4.1-mini - add a key below");
    EXPECT_FALSE(tab().cloudProvider()->isVisibleTo(widget.get()));

    picker->activated(4);
    settle();
    EXPECT_FALSE(tab().refinementPicker()->isVisibleTo(widget.get()));
    EXPECT_EQ(tab().cloudProvider()->firstLine()->text(), "Anthropic");
    EXPECT_TRUE(tab().cloudWarning()->isVisibleTo(widget.get()));
    EXPECT_EQ(tab().cloudWarning()->textColor(), MenuColors::color(MenuColor::orange, tab().cloudWarning()->palette()));
}

TEST_F(ModelsTabWidgetTest, KeyFieldsEchoOnlyAndTheStatusLineFollowsTheTest)
{
    show();
    QLineEdit* field = tab().keyField(anthropic);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    EXPECT_FALSE(tab().advancedModelIDs()->isVisibleTo(widget.get()));

    field->setFocus();
    field->insert("sk-ant-secret");
    field->textEdited(field->text());
    EXPECT_EQ(state().anthropicKey, "sk-ant-secret");
    EXPECT_NE(field->displayText(), "sk-ant-secret");
    EXPECT_EQ(field->displayText().size(), QString("sk-ant-secret").size());

    view->saveCloudProviderKeys();
    settle();
    EXPECT_EQ(tab().statusLine(anthropic)->text(), "Testing...");
    EXPECT_TRUE(tab().testSpinner(anthropic)->isVisibleTo(widget.get()));
    EXPECT_FALSE(tab().testSpinner(openAI)->isVisibleTo(widget.get()));
    connectionTests.finish(0, CloudConnectionTestResult::success(anthropic, "claude", 0.2));
    settle();
    EXPECT_EQ(tab().statusLine(anthropic)->text(), "Anthropic responded with claude in 200ms.");
    EXPECT_FALSE(tab().testSpinner(anthropic)->isVisibleTo(widget.get()));
    EXPECT_EQ(field->text(), "sk-ant-secret");
}

TEST_F(ModelsTabWidgetTest, DeleteModelOpensTheAlertWhoseDeleteRemovesTheFile)
{
    install("my-model.Q4_K_M.gguf");
    install("other.gguf");
    show();
    EXPECT_EQ(tab().modelPicker()->currentText(), "my-model.Q4_K_M");
    tab().deleteModelButton()->click();
    settle();
    QMessageBox* alert = tab().deletionAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Delete Model?");
    EXPECT_EQ(alert->informativeText(), "Remove my-model.Q4_K_M from Quillora's local models folder?");
    ASSERT_EQ(alert->buttons().size(), 2);

    settings->setSelectedEngine(SuggestionEngineKind::grokCloud);
    settle();
    EXPECT_EQ(tab().deletionAlert(), nullptr);
    EXPECT_TRUE(fs::exists(models.path() / "my-model.Q4_K_M.gguf"));

    tab().deleteModelButton()->click();
    settle();
    alert = tab().deletionAlert();
    ASSERT_NE(alert, nullptr);
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == "Delete") {
            button->click();
        }
    }
    settle();
    EXPECT_FALSE(fs::exists(models.path() / "my-model.Q4_K_M.gguf"));
    EXPECT_EQ(tab().modelPicker()->count(), 1);
}

TEST_F(ModelsTabWidgetTest, UploadButtonIsDisabledWhileAnImportRuns)
{
    show();
    chooser.setAnswer(models.path() / "missing.gguf");
    tab().uploadButton()->click();
    EXPECT_EQ(state().isImportingLocalModel, true);
    testing::settleQtEvents();
    ASSERT_TRUE(executor().runUntil([&] { return view->localModelImportTask()->isFinished(); }));
    settle();
    EXPECT_TRUE(tab().uploadButton()->isEnabled());
    EXPECT_TRUE(tab().importMessage()->text().startsWith("Adding the model failed: "));
    EXPECT_EQ(tab().importMessage()->textColor(),
              MenuColors::color(MenuBarStatusColorRole::red, tab().importMessage()->palette()));
}

TEST_F(ModelsTabWidgetTest, TheCatalogueScrollsOnlyInsideItsHeightLimit)
{
    catalog = smallCatalogue();
    show();
    DownloadableModelCatalogView unlimited = localModelsCatalogue(*view);
    DownloadableModelCatalogWidget tall(unlimited, &opener);
    EXPECT_EQ(tall.scrollArea(), nullptr);
    EXPECT_EQ(tall.rows().size(), 3u);
    EXPECT_FALSE(tall.advancedGroup()->isVisibleTo(&tall));

    DownloadableModelCatalogView compact = unlimited;
    compact.rowStyle = DownloadableModelCatalogView::RowStyle::compact;
    compact.maximumListHeight = 260;
    compact.showsFolderActions = true;
    DownloadableModelCatalogWidget limited(compact, &opener);
    limited.resize(520, 400);
    limited.show();
    limited.advancedToggle()->click();
    testing::settleQtEvents();
    ASSERT_NE(limited.scrollArea(), nullptr);
    EXPECT_LE(limited.scrollArea()->height(), 260);
    EXPECT_GT(limited.scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(limited.folderHint()->text(), "Put a .gguf model file into this folder, then press Refresh.");
    EXPECT_FALSE(limited.folderNote()->isVisibleTo(&limited));
    limited.addYourOwnButton()->click();
    EXPECT_EQ(opener.openedURLs().size(), 1u);
    EXPECT_TRUE(limited.folderNote()->isVisibleTo(&limited)) << "the press is answered";
}

TEST_F(ModelsTabWidgetTest, CatalogueRowsFollowTheDownloadStates)
{
    catalog = smallCatalogue();
    show();
    driveCatalogueStates();
    DownloadableModelCatalogWidget* catalogue = tab().catalogue();
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(catalogue->rows()[0]->actionButton()->text(), "Get");
    EXPECT_EQ(catalogue->rows()[1]->statusLine()->text(), "Downloading  \u2022  ~1.2 GB");
    EXPECT_EQ(catalogue->rows()[1]->bar()->maximum(), 0);
    EXPECT_EQ(catalogue->rows()[2]->percentLabel()->text(), "13%");
    EXPECT_EQ(catalogue->advancedRows()[0]->statusLine()->text(), "Installed  \u2022  ~3.1 GB");
    EXPECT_EQ(catalogue->advancedRows()[1]->actionButton()->text(), "Retry");

    catalogue->rows()[2]->cancelButton()->click();
    settle();
    EXPECT_EQ(catalogue->rows()[2]->actionButton()->text(), "Get");
}

TEST_F(ModelsTabWidgetTest, ScreenshotsOfTheModelsTabAndTheCompactCatalogue)
{
    catalog = smallCatalogue();
    install("tiny-local.Q4_K_M.gguf");
    install("writer.Q5_K_M.gguf");
    settings->setSelectedEngine(SuggestionEngineKind::hybridLocalCloud);
    ASSERT_TRUE(credentials.write(std::vector<uint8_t>{'s', 'k', '-', '1'}, "cloud-openai"));
    show();
    view->viewDidAppear();
    view->setCloudKeyText(anthropic, "sk-ant-typed");
    view->startCloudConnectionTest(openAI);
    settle();
    connectionTests.finish(0, CloudConnectionTestResult::success(openAI, "gpt-4.1-mini", 0.31));
    driveCatalogueStates();
    tab().catalogue()->advancedToggle()->click();
    settle();
    for (const bool dark : {false, true}) {
        widget->setPalette(testing::schemePalette(dark));
        settle();
        testing::checkScreenshots(*widget, std::string("settings-models-") + (dark ? "dark" : "light"));
    }

    DownloadableModelCatalogView compact = localModelsCatalogue(*view);
    compact.rowStyle = DownloadableModelCatalogView::RowStyle::compact;
    compact.maximumListHeight = 260;
    compact.showsFolderActions = true;
    DownloadableModelCatalogWidget catalogue(compact, &opener);
    catalogue.resize(480, 340);
    catalogue.show();
    for (const bool dark : {false, true}) {
        catalogue.setPalette(testing::schemePalette(dark));
        testing::settleQtEvents();
        testing::checkScreenshots(catalogue,
                                  std::string("settings-model-catalogue-compact-") + (dark ? "dark" : "light"));
    }
}

TEST_F(ModelsTabWidgetTest, DiagnosticsButtonsSetTheMessageWhichSurvivesATabSwitch)
{
    show(SettingsTab::diagnostics);
    auto* diagnostics = dynamic_cast<DiagnosticsTabWidget*>(widget->tabContent());
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_FALSE(diagnostics->message()->isVisibleTo(widget.get()));
    diagnostics->copyEmailButton()->click();
    settle();
    EXPECT_EQ(diagnostics->message()->text(), "Copied feedback email.");

    view->selectTab(SettingsTab::models);
    settle();
    view->selectTab(SettingsTab::diagnostics);
    settle();
    diagnostics = dynamic_cast<DiagnosticsTabWidget*>(widget->tabContent());
    EXPECT_EQ(diagnostics->message()->text(), "Copied feedback email.");
    widget->resize(800, 620);
    for (const bool dark : {false, true}) {
        widget->setPalette(testing::schemePalette(dark));
        settle();
        testing::checkScreenshots(*widget, std::string("settings-diagnostics-") + (dark ? "dark" : "light"));
    }
}

TEST(QtFileChooser, AcceptsOneExistingGgufFileInAnyLetterCase)
{
    const platform::FileChooserRequest request = LocalModelsSection::uploadPanel();
    EXPECT_EQ(QtFileChooser::nameFilter(request), "GGUF (*.[gG][gG][uU][fF])");
    testing::TemporaryDirectory folder;
    for (const char* name : {"a.gguf", "b.GGUF", "c.GgUf", "d.txt", "e.gguf.txt"}) {
        testing::writeText(folder.path() / name, "GGUF");
    }
    fs::create_directories(folder.path() / "folder.gguf");
    const std::vector<std::pair<std::string, bool>> cases{
        {"a.gguf", true},      {"b.GGUF", true},       {"c.GgUf", true},        {"d.txt", false},
        {"e.gguf.txt", false}, {"folder.gguf", false}, {"missing.gguf", false},
    };
    for (const auto& [name, accepted] : cases) {
        EXPECT_EQ(QtFileChooser::isAcceptable(folder.path() / name, request), accepted) << name;
    }
}

}  // namespace
}  // namespace quillora
