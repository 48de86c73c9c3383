#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Published.h"
#include "platform/ApplicationRegistry.h"
#include "settings/controls/InstalledApplicationIndex.h"
#include "settings/frame/DirectionAwareTextLayout.h"

namespace quillora {

// A two-way binding to a string the host owns.
struct StringBinding {
    std::function<std::string()> get;
    std::function<void(std::string)> set;
};

// The chooser of the application a profile applies to: a search over the installed
// applications, the identifier chosen so far and a field to type one by hand. It writes the
// choice into the host's two bindings; its own state lives as long as it does and starts empty,
// so a new picker indexes again. Main thread only.
class AppProfileApplicationPicker {
public:
    static constexpr std::string_view searchPlaceholder = "Search applications, e.g. Chrome";
    static constexpr std::string_view indexingText = "Indexing installed applications\u2026";
    static constexpr std::string_view noMatchText =
        "No matching applications. Try another name or enter an application ID manually.";
    static constexpr std::string_view selectedBundleIdentifierLabel = "Selected Application ID";
    static constexpr std::string_view showManualEntryTitle = "Enter Application ID Manually";
    static constexpr std::string_view hideManualEntryTitle = "Hide Manual Application ID";
    static constexpr std::string_view manualEntryPlaceholder = "Application ID";
    static constexpr std::size_t resultLimit = 10;

    struct State {
        std::string searchQuery;
        // The index in display-name order, once built.
        std::vector<InstalledApplicationRecord> applications;
        bool isLoadingIndex = false;
        bool showsManualBundleEntry = false;

        bool operator==(const State&) const = default;
    };

    // What the result area under the search field shows.
    enum class ResultArea { indexing, nothing, noMatch, list };

    // Everything the picker draws, recomputed from its state and the bindings.
    struct Presentation {
        DirectionAwareTextLayout searchFieldLayout;
        ResultArea resultArea = ResultArea::nothing;
        // The rows of the list, best first; each but the last is followed by a divider.
        std::vector<InstalledApplicationRecord> results;
        // The identifier exactly as stored, while it is not blank.
        std::optional<std::string> selectedBundleIdentifier;
        std::string manualEntryButtonTitle;
        // The manual field's text and layout, while it is shown.
        std::optional<std::string> manualBundleIdentifier;
        DirectionAwareTextLayout manualFieldLayout;

        bool operator==(const Presentation&) const = default;
    };

    AppProfileApplicationPicker(StringBinding bundleIdentifier, StringBinding displayName,
                                platform::ApplicationRegistry& registry);

    // Published on every change of the picker's own state.
    const foundation::Published<State>& state() const { return *state_; }
    Presentation presentation() const;

    void setSearchQuery(std::string query);
    // Run each time the search field comes on screen: starts indexing on the main executor
    // unless an index is there or being built. An empty index is built again next time.
    void loadIndexIfNeeded();
    // Takes the application's identifier, its name when the host's name is blank, shows its
    // name in the search field and hides the manual field.
    void selectApplication(const InstalledApplicationRecord& record);
    void toggleManualBundleEntry();
    // An edit of the manual field, handed to the host as typed.
    void setManualBundleIdentifier(std::string bundleIdentifier);

private:
    template <class Change>
    void change(Change&& apply)
    {
        State state = state_->value();
        apply(state);
        if (state != state_->value()) {
            state_->set(std::move(state));
        }
    }

    StringBinding bundleIdentifier_;
    StringBinding displayName_;
    // Outlives the picker's jobs: it is installed for the whole program.
    platform::ApplicationRegistry* registry_;
    // Shared with a pending indexing job, which publishes into it even after the picker is
    // gone, to no effect.
    std::shared_ptr<foundation::Published<State>> state_;
};

}  // namespace quillora
