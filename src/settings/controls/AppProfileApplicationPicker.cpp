#include "settings/controls/AppProfileApplicationPicker.h"

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"

namespace quillora {
namespace {

bool isBlank(std::string_view text) { return foundation::text::trim(text).empty(); }

}  // namespace

AppProfileApplicationPicker::AppProfileApplicationPicker(StringBinding bundleIdentifier, StringBinding displayName,
                                                         platform::ApplicationRegistry& registry)
    : bundleIdentifier_(std::move(bundleIdentifier)), displayName_(std::move(displayName)), registry_(&registry),
      state_(std::make_shared<foundation::Published<State>>())
{
}

AppProfileApplicationPicker::Presentation AppProfileApplicationPicker::presentation() const
{
    const State& state = state_->value();
    Presentation presentation;
    presentation.searchFieldLayout = directionAwareTextLayout(state.searchQuery);
    if (state.isLoadingIndex) {
        presentation.resultArea = ResultArea::indexing;
    } else if (isBlank(state.searchQuery)) {
        presentation.resultArea = ResultArea::nothing;
    } else {
        presentation.results = InstalledApplicationIndex::search(state.searchQuery, state.applications, resultLimit);
        presentation.resultArea = presentation.results.empty() ? ResultArea::noMatch : ResultArea::list;
    }
    const std::string bundleIdentifier = bundleIdentifier_.get();
    if (!isBlank(bundleIdentifier)) {
        presentation.selectedBundleIdentifier = bundleIdentifier;
    }
    presentation.manualEntryButtonTitle =
        std::string(state.showsManualBundleEntry ? hideManualEntryTitle : showManualEntryTitle);
    if (state.showsManualBundleEntry) {
        presentation.manualBundleIdentifier = bundleIdentifier;
        presentation.manualFieldLayout = directionAwareTextLayout(bundleIdentifier);
    }
    return presentation;
}

void AppProfileApplicationPicker::setSearchQuery(std::string query)
{
    change([&](State& state) { state.searchQuery = std::move(query); });
}

void AppProfileApplicationPicker::loadIndexIfNeeded()
{
    const State& current = state_->value();
    if (!current.applications.empty() || current.isLoadingIndex) {
        return;
    }
    change([](State& state) { state.isLoadingIndex = true; });
    // The scan runs on the main executor, as every other part of the window, and its result
    // is published in a second step there.
    foundation::MainExecutor::current().post([state = state_, registry = registry_] {
        auto applications = InstalledApplicationIndex::loadApplications(*registry);
        foundation::MainExecutor::current().post([state, applications = std::move(applications)]() mutable {
            State next = state->value();
            next.applications = std::move(applications);
            next.isLoadingIndex = false;
            state->set(std::move(next));
        });
    });
}

void AppProfileApplicationPicker::selectApplication(const InstalledApplicationRecord& record)
{
    bundleIdentifier_.set(record.bundleIdentifier);
    if (isBlank(displayName_.get())) {
        displayName_.set(record.displayName);
    }
    change([&](State& state) {
        state.searchQuery = record.displayName;
        state.showsManualBundleEntry = false;
    });
}

void AppProfileApplicationPicker::toggleManualBundleEntry()
{
    change([](State& state) { state.showsManualBundleEntry = !state.showsManualBundleEntry; });
}

void AppProfileApplicationPicker::setManualBundleIdentifier(std::string bundleIdentifier)
{
    bundleIdentifier_.set(std::move(bundleIdentifier));
}

}  // namespace quillora
