#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/SupportReport.h"
#include "core/BuildConfiguration.h"
#include "foundation/Files.h"
#include "personalization/LocalPersonalizationStore.h"
#include "settings/tabs/DiagnosticsSection.h"
#include "support/CoordinatorFixture.h"
#include "support/ModelsTabFixture.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using foundation::WallTime;

// 2026-12-13 11:45:07 UTC.
const WallTime savedAt = WallTime::fromTimeIntervalSince1970(1'797'162'307.0);

// Undoes percent-encoding; "+" stays a plus sign.
std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(std::string(text.substr(index + 1, 2)), nullptr, 16));
            index += 2;
        } else {
            decoded += text[index];
        }
    }
    return decoded;
}

// The query items of a URL, in order, decoded.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& url)
{
    std::vector<std::pair<std::string, std::string>> items;
    const std::string query = url.substr(url.find('?') + 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string item = query.substr(start, end - start);
        const std::size_t equals = item.find('=');
        items.emplace_back(percentDecoded(item.substr(0, equals)), percentDecoded(item.substr(equals + 1)));
        start = end + 1;
    }
    return items;
}

// The Diagnostics tab of a view over the Models tab's services, a personalization store, a
// suggestion coordinator whose screen context is failing, temporary data and home folders, the
// simulated pasteboard, the scripted file chooser and a virtual wall clock, in a time zone far
// from UTC.
class DiagnosticsSectionTest : public ::testing::Test, protected testing::ModelsTabFixture {
protected:
    DiagnosticsSectionTest()
    {
        ::tzset();
        makeView();
        coordinator->visualContextStatus.set(VisualContextStatus::failed("Capture refused"));
        coordinator->latestPipelineDiagnostics.set(pipeline());
    }
    ~DiagnosticsSectionTest() override
    {
        view.reset();
        ::tzset();
    }

    SettingsView::Services services()
    {
        SettingsView::Services services = ModelsTabFixture::services();
        services.personalizationStore = personalization;
        services.suggestionCoordinator = coordinator.coordinator;
        return services;
    }
    void makeView()
    {
        ModelsTabFixture::makeView();
        SettingsView::Platform platform = ModelsTabFixture::platform();
        platform.wallClock = [] { return savedAt; };
        view = std::make_unique<SettingsView>(services(), SettingsTab::diagnostics, platform);
    }
    std::string expectedReport()
    {
        return makeSupportReport(*frame.permissionManager, *settings, *personalization, *runtimeModel, *downloads,
                                 VisualContextStatus::failed("Capture refused"),
                                 {.now = [] { return savedAt; },
                                  .bundle = [] { return testing::SettingsViewFixture::testBundle(); },
                                  .pipelineDiagnostics = pipeline()});
    }
    static SuggestionPipelineDiagnostics pipeline()
    {
        SuggestionPipelineDiagnostics diagnostics;
        diagnostics.focusRefreshBudgetBreachCount = 5;
        diagnostics.overlayUpdateBudgetBreachCount = 2;
        return diagnostics;
    }
    std::optional<std::string> message() { return state().supportReportMessage; }
    fs::path reports() { return data.path() / "Quillora" / "Reports"; }

    testing::TemporaryDirectory data;
    testing::ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", data.path().string()};
    testing::TemporaryDirectory home;
    testing::ScopedEnvironmentVariable homeVariable{"HOME", home.path().string()};
    testing::ScopedEnvironmentVariable timeZone{"TZ", "Pacific/Kiritimati"};
    std::shared_ptr<LocalPersonalizationStore> personalization = std::make_shared<LocalPersonalizationStore>(
        defaults, LocalPersonalizationStore::makeEncryptionKeyProvider(credentials, false), [](const std::string&) {});
    testing::CoordinatorFixture coordinator;
};

TEST_F(DiagnosticsSectionTest, CopyingTheAddressThenTheReportLeavesOnlyTheReport)
{
    view->copySupportEmail();
    EXPECT_EQ(frame.desktop.pasteboard.plainText(), std::string(buildConfiguration::supportEmailAddress));
    EXPECT_EQ(message(), "Copied feedback email.");

    view->copySafeDebugReport();
    EXPECT_EQ(frame.desktop.pasteboard.items().size(), 1u);
    EXPECT_EQ(frame.desktop.pasteboard.plainText(), expectedReport());
    EXPECT_EQ(message(), "Copied safe debug report.");
    EXPECT_NE(expectedReport().find("Capture refused"), std::string::npos);
    EXPECT_NE(expectedReport().find("focus refresh 5, request build 0, overlay update 2"), std::string::npos);
}

TEST_F(DiagnosticsSectionTest, SavingAsksWhereWritesThereAndOpensNoFolderAndASecondSaveReplacesIt)
{
    const std::string name = "Quillora-Debug-2026-12-13T11-45-07Z.md";
    EXPECT_EQ(debugReportFileName(savedAt), name);
    const fs::path chosen = data.path() / "chosen.md";
    chooser.setSaveAnswer(chosen);
    for (int save = 0; save < 2; ++save) {
        view->saveDebugReport();
        EXPECT_EQ(testing::readText(chosen), expectedReport());
        EXPECT_EQ(message(), "Saved chosen.md.");
    }
    // The panel starts in the home folder with the report's dated name.
    const platform::FileSaveRequest request{"Save Debug Report", "Save", home.path() / name};
    EXPECT_EQ(chooser.saveRequests(), (std::vector<platform::FileSaveRequest>{request, request}));
    EXPECT_TRUE(opener.revealedFiles().empty());
    EXPECT_FALSE(fs::exists(reports())) << "nothing is written where the user was not asked about";
}

TEST_F(DiagnosticsSectionTest, ACancelledSaveWritesAndSaysNothingAndAFailedOneShowsTheRedactedError)
{
    chooser.setSaveAnswer(std::nullopt);
    view->saveDebugReport();
    EXPECT_EQ(chooser.saveRequests().size(), 1u);
    EXPECT_EQ(message(), std::nullopt);
    EXPECT_TRUE(testing::fileNamesIn(home.path()).empty());

    chooser.setSaveAnswer(data.path() / "missing folder" / "report.md");
    view->saveDebugReport();
    ASSERT_TRUE(message());
    EXPECT_FALSE(message()->empty());
    EXPECT_EQ(message()->find(data.path().string()), std::string::npos) << *message();
    EXPECT_EQ(message()->find("Saved"), std::string::npos);
    EXPECT_TRUE(opener.revealedFiles().empty());
}

TEST_F(DiagnosticsSectionTest, TheMailDraftDecodesBackToItsSubjectAndBody)
{
    view->openDebugReportDraft();
    ASSERT_EQ(opener.openedURLs().size(), 1u);
    const std::string url = opener.openedURLs()[0];
    EXPECT_TRUE(url.starts_with("mailto:" + std::string(buildConfiguration::supportEmailAddress) + "?subject="));
    EXPECT_EQ(url.find('+'), std::string::npos);
    EXPECT_NE(url.find("Quillora%20Debug%20Report%20-%201.4%20%2827%29"), std::string::npos);
    EXPECT_NE(url.find("team%2C%0A%0AI%20am"), std::string::npos);
    const auto items = queryItems(url);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"subject", "Quillora Debug Report - 1.4 (27)"}));
    EXPECT_EQ(items[1].first, "body");
    EXPECT_EQ(items[1].second, "Hello Quillora team,\n\nI am sharing this locally generated debug report. I have "
                               "reviewed it and chosen to send it myself.\n\n" +
                                   expectedReport());

    std::string awkward = "a+b&c=d#e%f \u00e9\u00df\u6f22 \U0001F600";
    for (int line = 0; line < 200; ++line) {
        awkward += "\nline " + std::to_string(line);
    }
    const auto awkwardItems = queryItems(debugReportMailURL(awkward, "1.4 (27)"));
    EXPECT_EQ(awkwardItems[1].second, debugReportEmailBody(awkward));
    EXPECT_TRUE(debugReportEmailBody(awkward).ends_with("line 199"));
}

TEST_F(DiagnosticsSectionTest, TheDraftMessageSaysWhetherMailOpenedAndSurvivesATabSwitch)
{
    opener.setAnswer(false);
    view->openDebugReportDraft();
    EXPECT_EQ(message(), "No mail client could be opened. Copy or save the safe debug report instead.");
    opener.setAnswer(true);
    view->openDebugReportDraft();
    EXPECT_EQ(message(), "Opened a draft. Nothing was sent automatically.");

    view->selectTab(SettingsTab::models);
    view->selectTab(SettingsTab::diagnostics);
    EXPECT_EQ(message(), "Opened a draft. Nothing was sent automatically.");
}

}  // namespace
}  // namespace quillora
