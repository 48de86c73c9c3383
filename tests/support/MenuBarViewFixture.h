#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"
#include "local_models/ModelDownloadManager.h"
#include "menubar/MenuBarView.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "support/MenuBarServicesFixture.h"
#include "support/TestModelBuilder.h"

namespace quillora::testing {

// The popover's services: those of the status (ready for the local engine with "tiny.gguf"
// installed and selected), the real settings store over recorded in-memory defaults, the real
// model download manager over a temporary runtime folder that does not exist yet, published
// values for the other services, recorded links and application object, and operations that
// record what they are asked. The updater is ready; no application has been seen yet.
struct MenuBarViewFixture : MenuBarServicesFixture {
    MenuBarViewSources viewSources()
    {
        return {sources(),
                settings,
                screenRecordingGranted,
                selectedModelFilename,
                latestExternalApplication,
                applicationNote,
                isUpdaterReady,
                diagnostics,
                updatesUnavailableReason,
                &keyringProblem,
                &isOpeningKeyring};
    }

    MenuBarViewOperations operations()
    {
        return {
            .refreshPermissions = [this] { ++permissionRefreshes; },
            .requestPermissionGuidance =
                [this](QuilloraPermissionKind kind, std::optional<foundation::Rect> frame) {
                    requests.emplace_back(kind, frame);
                },
            .ensureModelsFolder =
                [this] {
                    downloads->ensureRuntimeDirectoryExists();
                    return downloads->runtimeDirectoryURL();
                },
            .checkForUpdatesManually =
                [this] {
                    ++checksStarted;
                    return foundation::Task<void>::run([this]() -> foundation::Task<void> {
                        ++checksRun;
                        co_return;
                    });
                },
            .openSettings = [this] { ++settingsOpened; },
            .openKeyring = [this] { ++keyringOpenings; },
        };
    }

    std::unique_ptr<MenuBarView> makeView() { return std::make_unique<MenuBarView>(viewSources(), operations(), urls); }

    foundation::Published<std::optional<std::string>> selectedModelFilename{std::optional<std::string>("tiny.gguf")};
    foundation::Published<std::optional<FocusedApplicationIdentity>> latestExternalApplication{std::nullopt};
    foundation::Published<std::optional<std::string>> applicationNote{std::nullopt};
    foundation::Published<bool> isUpdaterReady{true};
    std::string updatesUnavailableReason = "This build has no update feed configured.";
    foundation::Published<SuggestionPipelineDiagnostics> diagnostics{};
    foundation::Published<std::optional<KeyringProblem>> keyringProblem{std::nullopt};
    foundation::Published<bool> isOpeningKeyring{false};

    TemporaryDirectory folder;
    std::shared_ptr<ModelDownloadManager> downloads =
        ModelDownloadManager::create([](auto&&...) -> std::shared_ptr<platform::URLSession> { return nullptr; },
                                     {.runtimeDirectory = folder / "LlamaRuntime"});
    platform::RecordingUrlOpener urls;
    platform::SimulatedApplicationObject application;
    platform::ApplicationObject::Install applicationInstall{application};

    int permissionRefreshes = 0;
    int settingsOpened = 0;
    int checksStarted = 0;
    int checksRun = 0;
    int keyringOpenings = 0;
    std::vector<std::pair<QuilloraPermissionKind, std::optional<foundation::Rect>>> requests;
};

}  // namespace quillora::testing
