#pragma once

#include "foundation/Geometry.h"
#include "platform/Font.h"
#include "platform/TextMeasurer.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Whether an application not known by its identifier is built on Electron, judged once per
// bundle identifier from the files in its bundle and remembered for the rest of the run: an
// application updated to or from Electron meanwhile keeps its first answer. Main thread only;
// the lock guards the two sets and is never held while the file system is read, and an
// identifier whose inspection has begun but not finished answers false.
class BrowserShellBundleClassifier {
public:
    // The one classifier of the process.
    static BrowserShellBundleClassifier& shared();

    // False without a bundle identifier or bundle location, and for an identifier inspected
    // before and found not to be a shell.
    bool isBrowserShellBacked(const platform::RunningApplication& application);

    // Whether the bundle holds Electron's framework, helper or archives, or a framework, helper
    // or library named after Electron, or an archive among its resources. Listing errors count
    // as empty folders; hidden entries are skipped.
    static bool bundleLooksLikeElectron(const std::filesystem::path& bundle);

private:
    std::mutex lock_;
    std::set<std::string, std::less<>> scannedBundleIdentifiers_;
    std::set<std::string, std::less<>> browserShellBackedBundleIdentifiers_;
};

// The pieces of a text between its line-break scalars (U+000A to U+000D, U+0085, U+2028,
// U+2029), empty pieces kept: a carriage return before a line feed leaves an empty piece
// between them, as fields that count each break character as a line do.
std::vector<std::string> lineBreakPieces(std::string_view text);

// The visual line (0 for the first) of a word-wrapped field on which a text ends, and the
// distance of its end from the field's left edge (within the field's width). Every line-break
// scalar starts a line; each line is wrapped with its runs at widthScale of their drawn width.
struct CaretLinePosition {
    std::int64_t lineIndex = 0;
    double offset = 0;

    bool operator==(const CaretLinePosition&) const = default;
};
CaretLinePosition wrappedCaretLinePosition(platform::TextMeasurer& measurer, std::string_view text, double width,
                                           const platform::Font& font, double widthScale);

// The empty lines before the caret's own line in the text's first `location` UTF-16 units.
std::int64_t blankLineCount(std::string_view text, std::int64_t location);

// The caret of a multi-line web field placed from the text before it (screen space, y upward):
// its visual line from the word-wrapped lines at 0.98 of their drawn width, pushed down one
// more line height per blank line before it, and its x from the width of its last visual line;
// 2 points wide, one line (the font's box, at least 14 points, at most the frame) high.
foundation::Rect webCaretLineEstimate(platform::TextMeasurer& measurer, const foundation::Rect& frame,
                                      std::string_view text, std::int64_t location, const platform::Font& font);

}  // namespace quillora
