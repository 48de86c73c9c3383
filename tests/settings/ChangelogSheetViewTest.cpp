#include <gtest/gtest.h>

#include "foundation/VirtualTimeExecutor.h"
#include "settings/controls/ChangelogSheetView.h"

namespace quillora {
namespace {

using Sheet = ChangelogSheetView;

TEST(ChangelogSheetView, ShowsLoadingUntilItsTaskFirstRunsThenTheFixedNotes)
{
    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope(executor);
    const auto sheet = Sheet::create("https://example.com/notes/1.4");

    sheet->loadReleaseNotes();
    EXPECT_EQ(sheet->loadState().value(), Sheet::LoadState(Sheet::Loading{}));

    executor.runUntilIdle();
    EXPECT_EQ(sheet->loadState().value(), Sheet::LoadState(Sheet::Loaded{"This build comes with no release notes."}));
    EXPECT_EQ(sheet->changelogURL(), "https://example.com/notes/1.4");

    // The next opening is a new sheet, back at loading.
    EXPECT_EQ(Sheet::create("x")->loadState().value(), Sheet::LoadState(Sheet::Loading{}));
}

TEST(ChangelogSheetView, ATaskThatRunsAfterTheSheetClosedChangesNothing)
{
    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope(executor);
    auto sheet = Sheet::create("x");
    sheet->loadReleaseNotes();
    sheet.reset();
    executor.runUntilIdle();
}

}  // namespace
}  // namespace quillora
