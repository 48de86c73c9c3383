#include "platform/linux/atspi/AtspiAccessibilityParts.h"

#include "foundation/DebugLog.h"
#include "foundation/Text.h"
#include "foundation/Utf8.h"

#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace quillora::platform {

namespace {

constexpr double correctionLifetime = 1.0;
constexpr int hitTestDepth = 64;
constexpr int maximumUnitedCharacters = 256;
constexpr int maximumMeasuredParagraphs = 400;

bool hasArea(const XPixelRect& rect) { return rect.width > 0 && rect.height > 0; }

bool contains(const XPixelRect& rect, double x, double y)
{
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

std::string describe(const XPixelRect& rect)
{
    const auto number = [](double value) { return std::to_string(static_cast<long>(std::lround(value))); };
    return number(rect.x) + "," + number(rect.y) + " " + number(rect.width) + "x" + number(rect.height);
}

XPixelRect pixels(const AtspiRect& rect)
{
    return {double(rect.x), double(rect.y), double(rect.width), double(rect.height)};
}

bool isRightToLeft(std::string_view text, std::size_t byteOffset)
{
    const auto scalar = foundation::text::scalarAt(text, byteOffset);
    if (!scalar) {
        return false;
    }
    const auto direction = u_charDirection(static_cast<UChar32>(scalar->scalar));
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

}  // namespace

std::optional<XPixelRect> AtspiAccessibility::extentsOf(Call& call, AtspiAccessible* object)
{
    Owned<AtspiComponent> component(atspi_accessible_get_component_iface(object));
    if (!component) {
        return std::nullopt;
    }
    const auto rect = invoke(call, [&](GError** error) {
        return atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error);
    });
    if (!rect || *rect == nullptr) {
        return std::nullopt;
    }
    const XPixelRect result = pixels(**rect);
    g_free(*rect);
    return result;
}

AccessibilityResult<AccessibilityValue> AtspiAccessibility::boundsForRange(Call& call, const Text& text,
                                                                           std::int64_t start, std::int64_t end)
{
    // An empty field has no characters to place a caret by.
    if (text.utf8.empty()) {
        return AccessibilityError::noValue;
    }
    const auto characterExtents = [&](std::int64_t offset) -> std::optional<XPixelRect> {
        const auto rect = invoke(call, [&](GError** error) {
            return atspi_text_get_character_extents(text.interface.get(), static_cast<gint>(offset),
                                                    ATSPI_COORD_TYPE_SCREEN, error);
        });
        if (!rect || *rect == nullptr) {
            return std::nullopt;
        }
        const XPixelRect result = pixels(**rect);
        g_free(*rect);
        return result;
    };
    // Qt's plain-text editors lay out each paragraph on its own and report every paragraph's
    // characters as if it were the first one (and cannot map a point to an offset either). The
    // line break ending each earlier paragraph sits on that paragraph's last line, so its
    // extents give the paragraph's height, and their sum the paragraph's real top. None when
    // too many paragraphs precede to measure.
    const auto paragraphShift = [&](std::int64_t offset) -> std::optional<double> {
        const auto byte = foundation::text::byteOffsetFromUtf16(
            text.utf8, static_cast<std::size_t>(*AtspiTextUnits::fromToolkit(text.utf8, offset, text.unit)));
        if (!byte || *byte == 0 || text.utf8.rfind('\n', *byte - 1) == std::string::npos) {
            return 0.0;
        }
        const auto toolkitOffset = [&](std::size_t byteOffset) {
            return AtspiTextUnits::toToolkit(
                text.utf8, static_cast<std::int64_t>(*foundation::text::utf16OffsetFromByte(text.utf8, byteOffset)),
                text.unit);
        };
        const std::size_t lastBreak = text.utf8.rfind('\n', *byte - 1);
        const auto paragraph = toolkitOffset(lastBreak + 1);
        if (!paragraph || *paragraph >= text.count) {
            return 0.0;
        }
        const auto first = characterExtents(0);
        const auto head = characterExtents(*paragraph);
        if (!first || !head || first->height <= 0 || head->height <= 0 || head->y != first->y) {
            return 0.0;
        }
        double shift = 0;
        int measured = 0;
        for (std::size_t at = text.utf8.find('\n'); at != std::string::npos && at <= lastBreak;
             at = text.utf8.find('\n', at + 1)) {
            if (++measured > maximumMeasuredParagraphs) {
                return std::nullopt;
            }
            const auto lineBreak = toolkitOffset(at);
            const auto extents = lineBreak ? characterExtents(*lineBreak) : std::nullopt;
            if (!extents || extents->height <= 0) {
                return std::nullopt;
            }
            shift += extents->y + extents->height - first->y;
        }
        return shift;
    };
    if (start == end) {
        const auto byte = foundation::text::byteOffsetFromUtf16(
            text.utf8, static_cast<std::size_t>(*AtspiTextUnits::fromToolkit(text.utf8, start, text.unit)));
        const auto at = characterExtents(start);
        std::optional<XPixelRect> before;
        bool rightToLeft = false;
        if ((!at || at->height <= 0 || start == text.count) && start > 0) {
            before = characterExtents(start - 1);
            const auto previous = foundation::text::byteOffsetFromUtf16(
                text.utf8, static_cast<std::size_t>(*AtspiTextUnits::fromToolkit(text.utf8, start - 1, text.unit)));
            rightToLeft = previous && isRightToLeft(text.utf8, *previous);
        } else {
            rightToLeft = byte && isRightToLeft(text.utf8, *byte);
        }
        auto caret = AtspiGeometry::caret(at, before, rightToLeft);
        if (!caret) {
            return AccessibilityError::noValue;
        }
        const auto shift = paragraphShift(at && at->height > 0 && caret->y == at->y ? start : start - 1);
        if (!shift) {
            return AccessibilityError::noValue;
        }
        caret->y += *shift;
        auto points = toPoints(*call.application, *caret);
        if (!points) {
            return AccessibilityError::noValue;
        }
        points->width = 1;
        return AccessibilityValue(*points);
    }
    std::optional<XPixelRect> bounds;
    const auto rect = invoke(call, [&](GError** error) {
        return atspi_text_get_range_extents(text.interface.get(), static_cast<gint>(start), static_cast<gint>(end),
                                            ATSPI_COORD_TYPE_SCREEN, error);
    });
    if (rect && *rect != nullptr) {
        if (hasArea(pixels(**rect))) {
            bounds = pixels(**rect);
        }
        g_free(*rect);
    }
    for (std::int64_t offset = start; !bounds && offset < std::min(end, start + maximumUnitedCharacters);) {
        // Without the range's extents, the union of its characters' extents.
        std::optional<XPixelRect> united;
        for (; offset < std::min(end, start + maximumUnitedCharacters); ++offset) {
            const auto character = characterExtents(offset);
            if (character && hasArea(*character)) {
                united = united ? AtspiGeometry::united(*united, *character) : *character;
            }
        }
        bounds = united;
        break;
    }
    if (!bounds) {
        return AccessibilityError::noValue;
    }
    const auto shift = paragraphShift(start);
    if (!shift) {
        return AccessibilityError::noValue;
    }
    bounds->y += *shift;
    if (auto points = toPoints(*call.application, *bounds)) {
        return AccessibilityValue(*points);
    }
    return AccessibilityError::noValue;
}

// --- Geometry

std::optional<foundation::Rect> AtspiAccessibility::toPoints(Application& application, const XPixelRect& reported)
{
    const auto space = screens_.screenSpace();
    if (!space) {
        return std::nullopt;
    }
    return space->topLeftPoints(correction(application).apply(reported));
}

AtspiCoordinateCorrection AtspiAccessibility::correction(Application& application)
{
    const double now = executor_.uptime();
    if (application.correction && now - application.correctionMeasuredAt < correctionLifetime) {
        return *application.correction;
    }
    application.correction = AtspiCoordinateCorrection{};
    application.correctionMeasuredAt = now;
    if (!application.root) {
        return *application.correction;
    }
    Call call{application.root.get(), &application};
    Owned<AtspiAccessible> frame(activeFrame(call));
    if (!frame) {
        return *application.correction;
    }
    const auto reported = extentsOf(call, frame.get());
    if (!reported || !hasArea(*reported)) {
        return *application.correction;
    }
    // The application's top-level X windows; the one with the frame's title, else the only one.
    std::vector<XWindowId> candidates;
    for (const XWindowId window : windows_.frontToBack()) {
        if (windows_.owner(window) == application.processIdentifier) {
            candidates.push_back(window);
        }
    }
    const auto title = invoke(call, [&](GError** error) { return atspi_accessible_get_name(frame.get(), error); });
    std::optional<XWindowId> chosen;
    if (title && *title != nullptr) {
        for (const XWindowId window : candidates) {
            if (display_.readUtf8String(window, "_NET_WM_NAME") == std::string(*title)) {
                chosen = window;
                break;
            }
        }
        g_free(*title);
    }
    if (!chosen && candidates.size() == 1) {
        chosen = candidates.front();
    }
    if (!chosen) {
        return *application.correction;
    }
    const auto undecorated = windows_.geometry(*chosen);
    const bool ok = undecorated.has_value();
    XPixelRect actual = undecorated.value_or(XPixelRect{});
    // GTK reports its top-level window with the window manager's decoration around it, Qt
    // without: when the reported size is the decorated one, the decorated frame stands for it.
    const auto sameSize = [](const XPixelRect& one, const XPixelRect& other) {
        return std::abs(one.width - other.width) <= 1 && std::abs(one.height - other.height) <= 1;
    };
    if (const auto decorated = windows_.frame(*chosen);
        ok && decorated && !sameSize(*reported, actual) && sameSize(*reported, *decorated)) {
        actual = *decorated;
    }
    if (ok && hasArea(actual)) {
        application.correction = AtspiCoordinateCorrection::measure(*reported, actual);
        if (!application.correction->isIdentity() && foundation::isDebugLogEnabled()) {
            foundation::writeDebugLine("[Accessibility] process " + std::to_string(application.processIdentifier) +
                                       " reports its window at " + describe(*reported) + ", which stands at " +
                                       describe(actual) + ": its coordinates are corrected");
        }
    }
    return *application.correction;
}

// --- Hit tests

AccessibilityResult<AccessibilityElement> AtspiAccessibility::hitTest(const AccessibilityElement& root,
                                                                      foundation::Point point)
{
    const auto* reference = dynamic_cast<const Reference*>(&root.reference());
    if (reference == nullptr) {
        return AccessibilityError::illegalArgument;
    }
    if (!trust_.lastKnown() || !connect()) {
        return AccessibilityError::notTrusted;
    }
    const auto space = screens_.screenSpace();
    if (!space) {
        return AccessibilityError::cannotComplete;
    }
    const XPixelRect pixel = space->pixelsFromTopLeftPoints({point.x, point.y, 0, 0});
    AccessibilityElement start = root;
    if (reference->systemWide) {
        // The topmost client window under the point names the application.
        std::optional<ProcessIdentifier> owner;
        for (const XWindowId window : windows_.frontToBack()) {
            const auto frame = windows_.frame(window);
            if (frame && contains(*frame, pixel.x, pixel.y)) {
                owner = windows_.owner(window);
                break;
            }
        }
        if (!owner || *owner == static_cast<ProcessIdentifier>(getpid())) {
            return AccessibilityError::noValue;
        }
        Application* application = applicationOfProcess(*owner);
        if (application == nullptr || !application->root) {
            return AccessibilityError::noValue;
        }
        start = handle(application->root.get());
    }
    auto call = begin(start);
    if (!call) {
        return call.error();
    }
    Call active = *call;
    const AtspiCoordinateCorrection fix = correction(*active.application);
    double x = 0;
    double y = 0;
    fix.reverse(pixel.x, pixel.y, x, y);
    Owned<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(active.object)));
    const auto role = invoke(active, [&](GError** error) { return atspi_accessible_get_role(active.object, error); });
    if (role && *role == ATSPI_ROLE_APPLICATION) {
        // An application has no extents of its own: its showing window under the point.
        const auto count =
            invoke(active, [&](GError** error) { return atspi_accessible_get_child_count(active.object, error); });
        current.reset();
        for (gint index = 0; count && index < std::min(*count, maximumChildren) && !current; ++index) {
            const auto child = invoke(active, [&](GError** error) {
                return atspi_accessible_get_child_at_index(active.object, index, error);
            });
            if (!child || *child == nullptr) {
                continue;
            }
            Owned<AtspiAccessible> frame(*child);
            const auto states = invoke(active, [&](GError**) { return atspi_accessible_get_state_set(frame.get()); });
            const bool showing = states && *states != nullptr && atspi_state_set_contains(*states, ATSPI_STATE_SHOWING);
            if (states && *states != nullptr) {
                g_object_unref(*states);
            }
            const auto extents = showing ? extentsOf(active, frame.get()) : std::nullopt;
            if (extents && contains(*extents, x, y)) {
                current = std::move(frame);
            }
        }
        if (!current) {
            return AccessibilityError::noValue;
        }
    }
    for (int depth = 0; depth < hitTestDepth; ++depth) {
        Owned<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
        if (!component) {
            break;
        }
        const auto child = invoke(active, [&](GError** error) {
            return atspi_component_get_accessible_at_point(component.get(), static_cast<gint>(x), static_cast<gint>(y),
                                                           ATSPI_COORD_TYPE_SCREEN, error);
        });
        if (!child || *child == nullptr) {
            break;
        }
        Owned<AtspiAccessible> next(*child);
        if (pathOf(next.get()) == pathOf(current.get()) || busNameOf(next.get()) != active.application->busName) {
            break;
        }
        // A text field is the element the user points at, not the viewport inside it.
        Owned<AtspiText> currentText(atspi_accessible_get_text_iface(current.get()));
        Owned<AtspiText> nextText(atspi_accessible_get_text_iface(next.get()));
        if (currentText && !nextText) {
            break;
        }
        current = std::move(next);
    }
    // Qt answers the deepest widget, the viewport inside a text editor: the editor it shows.
    if (Owned<AtspiText> currentText(atspi_accessible_get_text_iface(current.get())); !currentText) {
        const auto parent =
            invoke(active, [&](GError** error) { return atspi_accessible_get_parent(current.get(), error); });
        if (parent && *parent != nullptr) {
            Owned<AtspiAccessible> owned(*parent);
            Owned<AtspiText> parentText(atspi_accessible_get_text_iface(owned.get()));
            if (parentText) {
                current = std::move(owned);
            }
        }
    }
    return handle(current.get());
}

}  // namespace quillora::platform
