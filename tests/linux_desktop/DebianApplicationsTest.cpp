// The quillora program in real Debian editors, as a user meets them: Mousepad (GTK 3 with
// GtkSourceView) and FeatherPad (Qt 5, QPlainTextEdit), each started after the program in the
// test desktop with openbox. Typing shows a ghost near the caret, Tab inserts exactly its next
// word, Escape hides it, and then Tab is the editor's own key again. The whole run over more
// applications, with its times, is bench/linux_application_compatibility.

#include <gtest/gtest.h>

#include <string>

#include "support/BigramTestModel.h"
#include "support/MissingComponent.h"
#include "support/desktop/CompatibilityCheck.h"
#include "support/desktop/DesktopSuite.h"

namespace quillora::testing {
namespace {

QUILLORA_DESKTOP_SUITE(DebianApplicationsTest, "--wm");

struct Editor {
    const char* name;
    const char* program;
};

class DebianApplicationsTest : public ::testing::TestWithParam<Editor> {};

TEST_P(DebianApplicationsTest, TypingShowsTheGhostTabInsertsItsNextWordAndEscapeHidesIt)
{
    const Editor editor = GetParam();
    if (RealApplication::packageVersion(editor.program).empty()) {
        QUILLORA_MISSING_COMPONENT(std::string(editor.name) + " is not installed (scripts/setup --tests installs it)");
    }
    CompatibilityCase check{
        .application = {.name = editor.name,
                        .package = editor.program,
                        .command = {editor.program},
                        .accessibleName = editor.program},
        .label = editor.name,
        // Timings are the benchmark's; here the ghost only has to come.
        .tabRightAfterEscape = false,
        .ghostDeadlineSeconds = std::nullopt,
    };
    const CompatibilityResult result = runCompatibilityCase(check, bigramTestModel());
    std::string failures;
    for (const std::string& failure : result.failures) {
        failures += failure + "\n";
    }
    EXPECT_TRUE(result.passed()) << failures << result.programTail;
    EXPECT_EQ(result.ghostNearCaret, true);
    EXPECT_EQ(result.tabInsertedWord, true);
    EXPECT_EQ(result.escapeHid, true);
    EXPECT_EQ(result.keysPassedUntouched, true);
}

INSTANTIATE_TEST_SUITE_P(Editors, DebianApplicationsTest,
                         ::testing::Values(Editor{"Mousepad", "mousepad"}, Editor{"FeatherPad", "featherpad"}),
                         [](const ::testing::TestParamInfo<Editor>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillora::testing
