#include "platform/linux/atspi/AtspiAccessibilityParts.h"

#include "foundation/DebugLog.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"

#include <algorithm>
#include <cstdlib>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace quillora::platform {

namespace {

constexpr int maximumFontRuns = 64;

std::string unquoted(std::string value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// In a debug run, why a field's selection did not read: the field reads as unsupported for that
// moment, and the reason is otherwise lost.
void noteUnreadSelection(ProcessIdentifier processIdentifier, const std::string& why)
{
    if (foundation::isDebugLogEnabled()) {
        foundation::writeDebugLine("[Accessibility] the selection of a field of process " +
                                   std::to_string(processIdentifier) + " did not read: " + why);
    }
}

}  // namespace

AccessibilityResult<AtspiAccessibility::Text> AtspiAccessibility::readText(Call& call)
{
    Text text;
    const auto interface = invoke(call, [&](GError**) { return atspi_accessible_get_text_iface(call.object); });
    if (!interface || *interface == nullptr) {
        return AccessibilityError::attributeUnsupported;
    }
    text.interface.reset(*interface);
    const std::string batchKey = inReadBatch() ? busNameOf(call.object) + '\n' + pathOf(call.object) : std::string();
    if (const auto read = batchTexts_.find(batchKey); !batchKey.empty() && read != batchTexts_.end()) {
        text.utf8 = read->second.utf8;
        text.count = read->second.count;
        text.unit = read->second.unit;
        return text;
    }
    const auto count =
        invoke(call, [&](GError** error) { return atspi_text_get_character_count(text.interface.get(), error); });
    if (!count) {
        return AccessibilityError::cannotComplete;
    }
    const auto characters =
        invoke(call, [&](GError** error) { return atspi_text_get_text(text.interface.get(), 0, *count, error); });
    if (!characters || *characters == nullptr) {
        return AccessibilityError::cannotComplete;
    }
    text.utf8 = foundation::text::decodeUtf8Lossy(std::string_view(*characters));
    g_free(*characters);
    text.count = *count;
    // Qt hides a password field's text but counts its characters: it reads as GTK's does, one
    // mask character each, so that the field keeps its length and caret.
    if (text.utf8.empty() && text.count > 0) {
        for (std::int64_t index = 0; index < text.count; ++index) {
            text.utf8 += "\u25CF";
        }
    }
    if (const auto unit = AtspiTextUnits::unitOfCount(text.utf8, text.count)) {
        call.application->unit = unit;
    }
    // Where the text's two lengths agree, so do the units.
    text.unit = call.application->unit.value_or(AtspiTextUnit::utf16);
    if (!batchKey.empty()) {
        batchTexts_[batchKey] = {text.utf8, text.count, text.unit};
    }
    return text;
}

void AtspiAccessibility::forgetText(Call& call)
{
    if (inReadBatch()) {
        batchTexts_.erase(busNameOf(call.object) + '\n' + pathOf(call.object));
    }
}

AccessibilityResult<AtspiAccessibility::TextRange> AtspiAccessibility::readTextRange(Call& call,
                                                                                     const AccessibilityValue& value)
{
    const auto* range = value.as<AccessibilityRange>();
    if (range == nullptr || range->location < 0 || range->length < 0) {
        return AccessibilityError::illegalArgument;
    }
    auto read = readText(call);
    if (!read) {
        return read.error();
    }
    TextRange result{std::move(read).value(), *range};
    const auto ends =
        AtspiTextUnits::toToolkitRange(result.text.utf8, range->location, range->length, result.text.unit);
    if (!ends) {
        return AccessibilityError::illegalArgument;
    }
    result.start = ends->first;
    result.end = ends->second;
    return result;
}

// --- Attributes of a text

AccessibilityResult<AccessibilityValue> AtspiAccessibility::readTextAttribute(Call& call, std::string_view attribute)
{
    // The text and its caret are separate requests. A field that changes between them (keys
    // landing, this program's own insertion) gives a caret or selection past the end of the text
    // read; such a pair is read again, the text afresh (twice at most: the user may be typing fast), rather than taken
    // for a field without a caret, which would end the suggestion shown in it.
    for (int attempt = 0;; ++attempt) {
        auto read = readText(call);
        if (!read) {
            return read.error();
        }
        Text& current = const_cast<Text&>(read.value());
        if (attribute == "AXValue") {
            return AccessibilityValue(current.utf8);
        }
        if (attribute == "AXNumberOfCharacters") {
            return AccessibilityValue(static_cast<std::int64_t>(foundation::text::utf16Length(current.utf8)));
        }
        const auto caret =
            invoke(call, [&](GError** error) { return atspi_text_get_caret_offset(current.interface.get(), error); });
        if (!caret) {
            if (attribute == "AXSelectedTextRange") {
                noteUnreadSelection(call.application->processIdentifier, "its caret did not read");
            }
            return AccessibilityError::cannotComplete;
        }
        if (attribute == "AXFont") {
            std::int64_t runEnd = 0;
            const std::int64_t at = current.count > 0 ? std::clamp<std::int64_t>(*caret, 0, current.count - 1) : 0;
            if (auto font = fontAt(call, current, at, runEnd)) {
                return AccessibilityValue(*std::move(font));
            }
            return AccessibilityError::noValue;
        }
        std::int64_t start = *caret;
        std::int64_t end = *caret;
        const auto selections =
            invoke(call, [&](GError** error) { return atspi_text_get_n_selections(current.interface.get(), error); });
        if (selections && *selections > 0) {
            const auto range = invoke(
                call, [&](GError** error) { return atspi_text_get_selection(current.interface.get(), 0, error); });
            if (range && *range != nullptr) {
                start = std::min((*range)->start_offset, (*range)->end_offset);
                end = std::max((*range)->start_offset, (*range)->end_offset);
                g_free(*range);
            }
        }
        if (start < 0) {
            noteUnreadSelection(call.application->processIdentifier, "it has no caret");
            return AccessibilityError::noValue;
        }
        const auto location = AtspiTextUnits::fromToolkit(current.utf8, start, current.unit);
        const auto stop = AtspiTextUnits::fromToolkit(current.utf8, end, current.unit);
        if (location && stop) {
            return AccessibilityValue(AccessibilityRange{*location, *stop - *location});
        }
        if (attempt >= 2 || end <= current.count) {
            noteUnreadSelection(call.application->processIdentifier,
                                "its selection " + std::to_string(start) + "-" + std::to_string(end) +
                                    " lies outside its text of " + std::to_string(current.count) +
                                    " characters, read " + std::to_string(attempt + 1) + " times");
            return AccessibilityError::noValue;
        }
        forgetText(call);
    }
}

std::optional<AccessibilityDictionary> AtspiAccessibility::fontAt(Call& call, const Text& text, std::int64_t offset,
                                                                  std::int64_t& runEnd)
{
    gint start = 0;
    gint end = 0;
    const auto run = invoke(call, [&](GError** error) {
        return atspi_text_get_attribute_run(text.interface.get(), static_cast<gint>(offset), TRUE, &start, &end, error);
    });
    runEnd = end;
    if (!run || *run == nullptr) {
        return std::nullopt;
    }
    const auto family = lookup(*run, "family-name");
    const auto size = lookup(*run, "size");
    g_hash_table_unref(*run);
    if (!family || !size) {
        return std::nullopt;
    }
    char* parsedEnd = nullptr;
    const double typographic = std::strtod(size->c_str(), &parsedEnd);
    if (parsedEnd == size->c_str() || typographic <= 0) {
        return std::nullopt;
    }
    return AccessibilityDictionary{{"AXFontName", AccessibilityValue(unquoted(*family))},
                                   {"AXFontSize", AccessibilityValue(AtspiGeometry::fontSizeInPoints(
                                                      typographic, dotsPerInch(), LinuxScreens::scaleFactor()))}};
}

double AtspiAccessibility::dotsPerInch()
{
    // Xft.dpi among the X resources, as the toolkits read it; 96 without one.
    const char* resources = XResourceManagerString(display_.native());
    if (resources != nullptr) {
        const std::string_view all(resources);
        const auto found = all.find("Xft.dpi:");
        if (found != std::string_view::npos) {
            const double value = std::strtod(resources + found + 8, nullptr);
            if (value > 0) {
                return value;
            }
        }
    }
    return 96;
}

// --- Parameterized attributes

AccessibilityResult<std::vector<std::string>> AtspiAccessibility::readParameterizedAttributeNames(
    const AccessibilityElement& element)
{
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    Owned<AtspiText> text(atspi_accessible_get_text_iface(active.object));
    ++callCounts_[active.application->processIdentifier];
    ++totalCalls_;
    if (!text) {
        return std::vector<std::string>{};
    }
    return std::vector<std::string>{"AXStringForRange", "AXBoundsForRange", "AXAttributedStringForRange"};
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::readParameterizedAttribute(
    const AccessibilityElement& element, std::string_view attribute, const AccessibilityValue& parameter)
{
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    if (attribute != "AXStringForRange" && attribute != "AXBoundsForRange" &&
        attribute != "AXAttributedStringForRange") {
        return AccessibilityError::attributeUnsupported;
    }
    auto read = readTextRange(active, parameter);
    if (!read) {
        return read.error();
    }
    const Text& text = read.value().text;
    const AccessibilityRange* range = &read.value().range;
    const std::int64_t start = read.value().start;
    const std::int64_t end = read.value().end;
    const auto bytes = foundation::text::byteRangeFromUtf16(text.utf8, static_cast<std::size_t>(range->location),
                                                            static_cast<std::size_t>(range->length));
    const std::string slice = text.utf8.substr(bytes->begin, bytes->size());
    if (attribute == "AXStringForRange") {
        return AccessibilityValue(slice);
    }
    if (attribute == "AXAttributedStringForRange") {
        AccessibilityAttributedText attributed{slice, {}};
        std::int64_t offset = start;
        for (int runs = 0; offset < end && runs < maximumFontRuns; ++runs) {
            std::int64_t runEnd = 0;
            const auto font = fontAt(active, text, offset, runEnd);
            runEnd = std::min(runEnd, end);
            if (font) {
                const auto from = AtspiTextUnits::fromToolkit(text.utf8, offset, text.unit);
                const auto to = AtspiTextUnits::fromToolkit(text.utf8, runEnd, text.unit);
                if (from && to && *to > *from) {
                    attributed.runs.push_back({{*from - range->location, *to - *from},
                                               *font->at("AXFontName").as<std::string>(),
                                               font->at("AXFontSize").as<AccessibilityNumber>()->doubleValue()});
                }
            }
            if (runEnd <= offset) {
                break;
            }
            offset = runEnd;
        }
        return AccessibilityValue(std::move(attributed));
    }
    return boundsForRange(active, text, start, end);
}

// --- Writes

AccessibilityResult<void> AtspiAccessibility::writeAttribute(const AccessibilityElement& element,
                                                             std::string_view attribute,
                                                             const AccessibilityValue& value)
{
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    // Chromium and Electron take this as a request to expose their text; AT-SPI has it on
    // already, so accepting it is all there is to do.
    if (attribute == "AXManualAccessibility") {
        return {};
    }
    if (attribute == "AXValue") {
        const auto* contents = value.as<std::string>();
        if (contents == nullptr) {
            return AccessibilityError::illegalArgument;
        }
        Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(active.object));
        if (!editable) {
            return AccessibilityError::attributeUnsupported;
        }
        const auto written = invoke(active, [&](GError** error) {
            return atspi_editable_text_set_text_contents(editable.get(), contents->c_str(), error);
        });
        return written && *written ? AccessibilityResult<void>() : AccessibilityError::cannotComplete;
    }
    if (attribute == "AXSelectedTextRange") {
        if (value.as<AccessibilityRange>() == nullptr) {
            return AccessibilityError::illegalArgument;
        }
        const auto states = invoke(active, [&](GError**) { return atspi_accessible_get_state_set(active.object); });
        if (!states || *states == nullptr) {
            return AccessibilityError::cannotComplete;
        }
        const bool editable = atspi_state_set_contains(*states, ATSPI_STATE_EDITABLE);
        g_object_unref(*states);
        if (!editable) {
            return AccessibilityError::attributeUnsupported;
        }
        auto read = readTextRange(active, value);
        if (!read) {
            return read.error();
        }
        const Text& text = read.value().text;
        const std::int64_t start = read.value().start;
        const std::int64_t end = read.value().end;
        std::optional<gboolean> done;
        if (start == end) {
            done = invoke(active, [&](GError** error) {
                return atspi_text_set_caret_offset(text.interface.get(), static_cast<gint>(start), error);
            });
        } else {
            const auto selections = invoke(
                active, [&](GError** error) { return atspi_text_get_n_selections(text.interface.get(), error); });
            done = invoke(active, [&](GError** error) {
                return selections && *selections > 0
                           ? atspi_text_set_selection(text.interface.get(), 0, static_cast<gint>(start),
                                                      static_cast<gint>(end), error)
                           : atspi_text_add_selection(text.interface.get(), static_cast<gint>(start),
                                                      static_cast<gint>(end), error);
            });
        }
        return done && *done ? AccessibilityResult<void>() : AccessibilityError::cannotComplete;
    }
    return AccessibilityError::attributeUnsupported;
}

AccessibilityResult<void> AtspiAccessibility::editText(const AccessibilityElement& element, AccessibilityRange range,
                                                       std::string_view text)
{
    auto call = begin(element);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(active.object));
    if (!editable) {
        return AccessibilityError::attributeUnsupported;
    }
    // The range in the application's own offsets.
    auto read = readTextRange(active, range);
    if (!read) {
        return read.error();
    }
    const auto start = static_cast<gint>(read.value().start);
    const auto end = static_cast<gint>(read.value().end);
    if (end > start) {
        const auto deleted = invoke(
            active, [&](GError** error) { return atspi_editable_text_delete_text(editable.get(), start, end, error); });
        if (!deleted || !*deleted) {
            return AccessibilityError::cannotComplete;
        }
    }
    if (!text.empty()) {
        const std::string inserted(text);
        const auto done = invoke(active, [&](GError** error) {
            return atspi_editable_text_insert_text(editable.get(), start, inserted.c_str(),
                                                   static_cast<gint>(inserted.size()), error);
        });
        if (!done || !*done) {
            return AccessibilityError::cannotComplete;
        }
    }
    return {};
}

}  // namespace quillora::platform
