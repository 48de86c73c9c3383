#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/Published.h"
#include "foundation/Task.h"

namespace quillora {

// The "What's New" sheet of the settings window: a header with the application's icon, title
// and "Done", a divider, and the release notes under it. The notes are not fetched: the sheet
// shows "Loading release notes..." until its load task first runs, then says plainly that this
// build comes with none (nothing is published at the release-notes address). Each opening
// builds a new sheet, which starts at loading again. Main thread only.
class ChangelogSheetView final : public std::enable_shared_from_this<ChangelogSheetView> {
public:
    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    struct Loaded {
        std::string text;
        bool operator==(const Loaded&) const = default;
    };
    using LoadState = std::variant<Loading, Loaded>;

    static constexpr double width = 560;
    static constexpr double height = 460;
    static constexpr std::string_view title = "What's New in Quillora";
    static constexpr std::string_view subtitle = "Release notes of this build";
    static constexpr std::string_view doneButton = "Done";
    static constexpr std::string_view loadingLabel = "Loading release notes...";
    static constexpr std::string_view releaseNotesText = "This build comes with no release notes.";

    // `changelogURL` is the address of the running version's release notes; nothing is read
    // from it.
    static std::shared_ptr<ChangelogSheetView> create(std::string changelogURL);

    const std::string& changelogURL() const { return changelogURL_; }
    const foundation::Published<LoadState>& loadState() const { return loadState_; }

    // Started when the sheet comes on screen. Holds the sheet weakly: a sheet closed before
    // the task runs is left alone.
    foundation::Task<void> loadReleaseNotes();

private:
    explicit ChangelogSheetView(std::string changelogURL) : changelogURL_(std::move(changelogURL)) {}
    static foundation::Task<void> load(std::weak_ptr<ChangelogSheetView> weak);

    const std::string changelogURL_;
    foundation::Published<LoadState> loadState_{Loading{}};
};

}  // namespace quillora
