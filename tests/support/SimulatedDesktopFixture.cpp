#include "support/SimulatedDesktopFixture.h"

#include <iomanip>

namespace quillora::platform {

namespace {

void print(const AccessibilityValue& value, std::ostream& out)
{
    std::visit(
        [&out](const auto& stored) {
            using T = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<T, std::string>) {
                out << std::quoted(stored);
            } else if constexpr (std::is_same_v<T, AccessibilityAttributedText>) {
                out << "attributed " << std::quoted(stored.text);
                for (const AccessibilityTextRun& run : stored.runs) {
                    out << " [" << run.range.location << "+" << run.range.length << " " << run.fontName << " "
                        << run.fontSize << "]";
                }
            } else if constexpr (std::is_same_v<T, AccessibilityNumber>) {
                std::visit([&out](auto number) { out << "number " << std::boolalpha << number; }, stored.value);
            } else if constexpr (std::is_same_v<T, AccessibilityRange>) {
                out << "range (" << stored.location << ", " << stored.length << ")";
            } else if constexpr (std::is_same_v<T, foundation::Rect>) {
                out << "rect (" << stored.x << ", " << stored.y << ", " << stored.width << ", " << stored.height << ")";
            } else if constexpr (std::is_same_v<T, foundation::Point>) {
                out << "point (" << stored.x << ", " << stored.y << ")";
            } else if constexpr (std::is_same_v<T, foundation::Size>) {
                out << "size (" << stored.width << ", " << stored.height << ")";
            } else if constexpr (std::is_same_v<T, AccessibilityElement>) {
                PrintTo(stored, &out);
            } else if constexpr (std::is_same_v<T, AccessibilityArray>) {
                out << "[";
                for (std::size_t index = 0; index < stored.size(); ++index) {
                    out << (index ? ", " : "");
                    print(stored[index], out);
                }
                out << "]";
            } else if constexpr (std::is_same_v<T, AccessibilityURL>) {
                out << "url " << stored.absoluteString;
            } else if constexpr (std::is_same_v<T, AccessibilityDictionary>) {
                out << "{";
                for (const auto& [key, entry] : stored) {
                    out << key << ": ";
                    print(entry, out);
                    out << "; ";
                }
                out << "}";
            } else if constexpr (std::is_same_v<T, AccessibilityTextMarkerRange>) {
                out << "marker range " << stored.opaque;
            } else {
                out << "object " << stored.typeDescription;
            }
        },
        value.storage());
}

}  // namespace

void PrintTo(const AccessibilityValue& value, std::ostream* out) { print(value, *out); }

void PrintTo(AccessibilityError error, std::ostream* out)
{
    static constexpr const char* names[] = {"notTrusted", "invalidElement",  "attributeUnsupported",
                                            "noValue",    "illegalArgument", "cannotComplete",
                                            "failure"};
    *out << "AccessibilityError::" << names[static_cast<int>(error)];
}

void PrintTo(const AccessibilityElement& element, std::ostream* out) { *out << "element #" << element.hash(); }

}  // namespace quillora::platform

namespace quillora::testing {

SimulatedDesktopFixture::SimulatedDesktopFixture()
{
    const platform::Font font = platform::Font::named("Helvetica", 13);
    measurer.setCharacterAdvance(font, 8);
    measurer.setMetrics(font, {14, -4, 0, 18});
    standard = platform::StandardSimulatedDesktop::build(desktop);
    executor.runUntilIdle();
}

std::unique_ptr<platform::EventTap> SimulatedDesktopFixture::recordEvents(platform::EventMask mask,
                                                                          std::vector<platform::InputEvent>& into)
{
    auto tap = eventTaps.createSessionTap(mask, platform::EventTapOptions::listenOnly,
                                          [&into](platform::InputEventType, const platform::InputEvent& event) {
                                              into.push_back(event);
                                              return std::optional(event);
                                          });
    if (tap) {
        tap->attachToMainLoop();
    }
    return tap;
}

}  // namespace quillora::testing
