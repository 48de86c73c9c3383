#include "settings/controls/ChangelogSheetView.h"

namespace quillora {

std::shared_ptr<ChangelogSheetView> ChangelogSheetView::create(std::string changelogURL)
{
    return std::shared_ptr<ChangelogSheetView>(new ChangelogSheetView(std::move(changelogURL)));
}

foundation::Task<void> ChangelogSheetView::loadReleaseNotes() { return load(weak_from_this()); }

foundation::Task<void> ChangelogSheetView::load(std::weak_ptr<ChangelogSheetView> weak)
{
    if (const auto self = weak.lock()) {
        self->loadState_.set(Loaded{std::string(releaseNotesText)});
    }
    co_return;
}

}  // namespace quillora
