#include "focus/BrowserShellBundleClassifier.h"

#include "foundation/Text.h"
#include "prompting/WrappedTextMeasure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

namespace quillora {

namespace text = foundation::text;
namespace fs = std::filesystem;

namespace {

// Paths inside an application bundle that only Electron applications have.
constexpr std::array<std::string_view, 6> kElectronMarkers = {
    "Contents/Frameworks/Electron Framework.framework",
    "Contents/Frameworks/Electron Helper.app",
    "Contents/Frameworks/Electron Framework.framework/Resources/electron.asar",
    "Contents/Resources/app.asar",
    "Contents/Resources/default_app.asar",
    "Contents/Resources/electron.asar",
};

// The names of a folder's entries, hidden ones skipped; an unreadable folder has none.
std::vector<std::string> visibleEntryNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (!name.starts_with(".")) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

}  // namespace

BrowserShellBundleClassifier& BrowserShellBundleClassifier::shared()
{
    static BrowserShellBundleClassifier classifier;
    return classifier;
}

bool BrowserShellBundleClassifier::isBrowserShellBacked(const platform::RunningApplication& application)
{
    if (!application.bundleIdentifier) {
        return false;
    }
    const std::string& identifier = *application.bundleIdentifier;
    {
        const std::lock_guard guard(lock_);
        if (browserShellBackedBundleIdentifiers_.contains(identifier)) {
            return true;
        }
        if (!scannedBundleIdentifiers_.insert(identifier).second) {
            return false;
        }
    }
    if (!application.bundleLocation || !bundleLooksLikeElectron(*application.bundleLocation)) {
        return false;
    }
    const std::lock_guard guard(lock_);
    browserShellBackedBundleIdentifiers_.insert(identifier);
    return true;
}

bool BrowserShellBundleClassifier::bundleLooksLikeElectron(const fs::path& bundle)
{
    for (const std::string_view marker : kElectronMarkers) {
        std::error_code error;
        if (fs::exists(bundle / marker, error)) {
            return true;
        }
    }
    for (const std::string& name : visibleEntryNames(bundle / "Contents/Frameworks")) {
        const std::string lowered = text::lowercased(name);
        if (lowered.find("electron") != std::string::npos &&
            (lowered.ends_with(".framework") || lowered.ends_with(".app") || lowered.ends_with(".dylib"))) {
            return true;
        }
    }
    for (const std::string& name : visibleEntryNames(bundle / "Contents/Resources")) {
        if (text::lowercased(fs::path(name).extension().string()) == ".asar") {
            return true;
        }
    }
    return false;
}

std::vector<std::string> lineBreakPieces(std::string_view text)
{
    std::vector<std::string> pieces(1);
    for (const char32_t scalar : text::scalars(text)) {
        if (text::isLineBreak(scalar)) {
            pieces.emplace_back();
        } else {
            text::appendScalar(pieces.back(), scalar);
        }
    }
    return pieces;
}

CaretLinePosition wrappedCaretLinePosition(platform::TextMeasurer& measurer, std::string_view text, double width,
                                           const platform::Font& font, double widthScale)
{
    const std::vector<std::string> pieces = lineBreakPieces(text);
    CaretLinePosition position;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        const WrappedTextMeasure measure = measuredTextWidth(measurer, pieces[index], font, width, widthScale, 0);
        const bool last = index + 1 == pieces.size();
        position.lineIndex += measure.extraLineCount + (last ? 0 : 1);
        if (last) {
            position.offset = std::clamp(measure.lastLineWidth, 0.0, std::max(width, 0.0));
        }
    }
    return position;
}

std::int64_t blankLineCount(std::string_view text, std::int64_t location)
{
    const std::vector<std::string> pieces = lineBreakPieces(text::utf16Prefix(text, location));
    if (pieces.size() < 2) {
        return 0;
    }
    return std::count_if(pieces.begin(), pieces.end() - 1, [](const std::string& piece) { return piece.empty(); });
}

foundation::Rect webCaretLineEstimate(platform::TextMeasurer& measurer, const foundation::Rect& frame,
                                      std::string_view text, std::int64_t location, const platform::Font& font)
{
    const double boxHeight = measurer.metrics(font).boundingRectHeight;
    const CaretLinePosition position =
        wrappedCaretLinePosition(measurer, text::utf16Prefix(text, location), frame.width, font, 0.98);
    const double lineHeight = std::max(std::min(std::ceil(boxHeight), frame.height), 14.0);
    const double blankLines = static_cast<double>(blankLineCount(text, location));
    const double y = std::max(frame.maxY() - lineHeight - lineHeight * static_cast<double>(position.lineIndex) -
                                  lineHeight * blankLines,
                              frame.minY());
    const double x = std::min(frame.minX() + position.offset, frame.maxX());
    return {x, y, 2, lineHeight};
}

}  // namespace quillora
