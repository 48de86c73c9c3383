#include "core/ChromiumShellBundleIdentifiers.h"
#include "focus/BrowserShellBundleClassifier.h"

#include "platform/sim/ScriptedTextMeasurer.h"
#include "support/GeometryPrinting.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using platform::RunningApplication;

struct BrowserShellTest : ::testing::Test {
    // A bundle folder holding the given paths (folders end in "/", anything else is a file).
    RunningApplication application(const std::string& identifier, const std::vector<std::string>& paths)
    {
        const fs::path bundle = folder / (identifier + ".app");
        fs::create_directories(bundle / "Contents");
        for (const std::string& path : paths) {
            add(bundle, path);
        }
        return {identifier, identifier, 1, bundle.string()};
    }
    static void add(const fs::path& bundle, const std::string& path)
    {
        if (path.ends_with("/")) {
            fs::create_directories(bundle / path);
        } else {
            fs::create_directories((bundle / path).parent_path());
            std::ofstream(bundle / path) << "x";
        }
    }

    testing::TemporaryDirectory folder;
    BrowserShellBundleClassifier classifier;
};

TEST_F(BrowserShellTest, BundleEvidence)
{
    struct Case {
        std::vector<std::string> paths;
        bool shell;
    };
    const std::vector<Case> cases = {
        {{"Contents/Frameworks/Electron Framework.framework/"}, true},
        {{"Contents/Frameworks/Electron Helper.app/"}, true},
        {{"Contents/Frameworks/Electron Framework.framework/Resources/electron.asar"}, true},
        {{"Contents/Resources/app.asar"}, true},
        {{"Contents/Resources/default_app.asar"}, true},
        {{"Contents/Resources/electron.asar"}, true},
        {{"Contents/Frameworks/libElectronCore.DYLIB"}, true},
        {{"Contents/Frameworks/MyELECTRON.framework/"}, true},
        {{"Contents/Frameworks/electron-notes.txt"}, false},
        {{"Contents/Frameworks/.electron.dylib"}, false},  // hidden
        {{"Contents/Resources/bundle.ASAR"}, true},
        {{"Contents/Resources/Sub/app.asar"}, false},  // below the listing
        {{"Contents/Resources/asar.txt", "Contents/Frameworks/Qt.framework/"}, false},
        {{}, false},
    };
    int index = 0;
    for (const Case& entry : cases) {
        const RunningApplication app = application("com.example.app" + std::to_string(index++), entry.paths);
        EXPECT_EQ(classifier.isBrowserShellBacked(app), entry.shell) << ::testing::PrintToString(entry.paths);
    }
}

TEST_F(BrowserShellTest, EachIdentifierIsInspectedOncePerRun)
{
    RunningApplication plain = application("com.example.plain", {});
    EXPECT_FALSE(classifier.isBrowserShellBacked(plain));
    add(*plain.bundleLocation, "Contents/Resources/app.asar");
    EXPECT_FALSE(classifier.isBrowserShellBacked(plain));  // not inspected again
    EXPECT_TRUE(BrowserShellBundleClassifier().isBrowserShellBacked(plain));  // a fresh run sees it

    const RunningApplication shell = application("com.example.shell", {"Contents/Resources/app.asar"});
    EXPECT_TRUE(classifier.isBrowserShellBacked(shell));
    fs::remove_all(*shell.bundleLocation);
    EXPECT_TRUE(classifier.isBrowserShellBacked(shell));

    // The catalogue answers without a bundle; in other letter case the identifier is not in it
    // and its bundle decides.
    EXPECT_TRUE(isKnownChromiumShellBundleIdentifier("com.google.Chrome"));
    EXPECT_FALSE(isKnownChromiumShellBundleIdentifier("COM.GOOGLE.CHROME"));
    EXPECT_TRUE(classifier.isBrowserShellBacked(application("COM.GOOGLE.CHROME", {"Contents/Resources/app.asar"})));

    // Without a bundle location or identifier: false, and the identifier counts as inspected.
    RunningApplication missing = application("com.example.missing", {"Contents/Resources/app.asar"});
    const std::string location = *missing.bundleLocation;
    missing.bundleLocation.reset();
    EXPECT_FALSE(classifier.isBrowserShellBacked(missing));
    missing.bundleLocation = location;
    EXPECT_FALSE(classifier.isBrowserShellBacked(missing));
    EXPECT_FALSE(classifier.isBrowserShellBacked(RunningApplication{}));
    EXPECT_FALSE(classifier.isBrowserShellBacked(application("com.example.unreadable", {})));
}

TEST(WebCaretLineTest, BlankLineCount)
{
    struct Case {
        std::string text;
        std::int64_t location;
        std::int64_t blanks;
    };
    const std::vector<Case> cases = {
        {"a\n\nb", 4, 1},
        {"a\n\nb", 2, 0},  // the empty piece is the caret's own line
        {"a\n\nb", 99, 1},
        {"a\n\nb", -3, 0},
        {"a\r\nb", 4, 1},  // a carriage return and a line feed leave an empty piece between them
        {"a\u2028\u2029b", 4, 1},
        {"\n\n", 2, 2},
        {"abc", 3, 0},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(blankLineCount(entry.text, entry.location), entry.blanks)
            << ::testing::PrintToString(entry.text) << " at " << entry.location;
    }
}

TEST(WebCaretLineTest, EstimateCountsLinesWrapsAndBlankLines)
{
    platform::ScriptedTextMeasurer measurer;
    const platform::Font font = platform::Font::system(15);  // 7.5 points a character, an 18-point box
    const foundation::Rect frame{100, 200, 300, 200};
    const double line = 18;

    // One short line: the first line, after its width (0.98 of the drawn width).
    EXPECT_EQ(webCaretLineEstimate(measurer, frame, "hello", 5, font),
              (foundation::Rect{100 + 0.98 * 37.5, 400 - line, 2, line}));
    // Two short lines around an empty one: three lines, yet four line heights down.
    EXPECT_EQ(webCaretLineEstimate(measurer, frame, "ab\n\ncd", 6, font),
              (foundation::Rect{100 + 0.98 * 15, 400 - 4 * line, 2, line}));
    // Only the text before the location counts.
    EXPECT_EQ(webCaretLineEstimate(measurer, frame, "ab\n\ncd", 2, font),
              (foundation::Rect{100 + 0.98 * 15, 382, 2, line}));
    // A long line wraps onto a second visual line; never below the frame.
    const std::string words = "word word word word word word word word word word";
    EXPECT_EQ(webCaretLineEstimate(measurer, frame, words, 50, font).y, 400 - 2 * line);
    EXPECT_EQ(webCaretLineEstimate(measurer, frame, std::string(40, '\n'), 40, font).y, 200);
    // The line is the font's box, at least 14 points and at most the frame.
    EXPECT_EQ(webCaretLineEstimate(measurer, {0, 0, 300, 10}, "a", 1, font).height, 14);
    EXPECT_EQ(webCaretLineEstimate(measurer, {0, 0, 300, 16}, "a", 1, font).height, 16);
}

}  // namespace
}  // namespace quillora
