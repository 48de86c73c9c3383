#include "platform/sim/SimulatedElementAttributes.h"

#include "foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace quillora::platform {

namespace text = foundation::text;
using ElementId = SimulatedDesktop::ElementId;

namespace {

using Result = AccessibilityResult<AccessibilityValue>;

// A UTF-16 range that a parameter names within a text of `length` units.
struct UnitRange {
    std::size_t location = 0;
    std::size_t length = 0;
};

AccessibilityResult<UnitRange> rangeParameter(const AccessibilityValue& parameter, std::size_t length)
{
    const auto* range = parameter.as<AccessibilityRange>();
    if (!range || range->location < 0 || range->length < 0) {
        return AccessibilityError::illegalArgument;
    }
    const auto location = static_cast<std::size_t>(range->location);
    const auto count = static_cast<std::size_t>(range->length);
    if (location > length || count > length - location) {
        return AccessibilityError::illegalArgument;
    }
    return UnitRange{location, count};
}

std::string substring(const std::string& value, UnitRange range)
{
    const auto bytes = text::byteRangeFromUtf16(value, range.location, range.length);
    return bytes ? value.substr(bytes->begin, bytes->size()) : std::string();
}

AccessibilityRange toAccessibilityRange(std::size_t location, std::size_t length)
{
    return {static_cast<std::int64_t>(location), static_cast<std::int64_t>(length)};
}

// Text bounds as a provider with these behaviours reports them: in device pixels, and moved.
foundation::Rect reported(foundation::Rect rect, const SimulatedProviderBehaviours& behaviours)
{
    const double scale = behaviours.devicePixelScale;
    return {rect.x * scale + behaviours.boundsOffset.x, rect.y * scale + behaviours.boundsOffset.y, rect.width * scale,
            rect.height * scale};
}

// A text marker range names a field's element object and a UTF-16 range of its exposed text.
AccessibilityTextMarkerRange makeMarker(const SimulatedDesktop::Element& field, AccessibilityRange range)
{
    return {"sim-text-marker:" + std::to_string(static_cast<std::uint64_t>(field.id)) + ":" +
            std::to_string(field.object) + ":" + std::to_string(range.location) + ":" + std::to_string(range.length)};
}

struct Marker {
    ElementId field{};
    std::uint64_t object = 0;
    AccessibilityRange range;
};

std::optional<Marker> parseMarker(const AccessibilityValue& parameter)
{
    const auto* marker = parameter.as<AccessibilityTextMarkerRange>();
    constexpr std::string_view prefix = "sim-text-marker:";
    if (!marker || !marker->opaque.starts_with(prefix)) {
        return std::nullopt;
    }
    std::uint64_t numbers[4] = {};
    const char* position = marker->opaque.data() + prefix.size();
    const char* const end = marker->opaque.data() + marker->opaque.size();
    for (std::uint64_t& number : numbers) {
        const auto [next, error] = std::from_chars(position, end, number);
        if (error != std::errc()) {
            return std::nullopt;
        }
        position = next == end ? end : next + 1;
    }
    return Marker{ElementId{numbers[0]},
                  numbers[1],
                  {static_cast<std::int64_t>(numbers[2]), static_cast<std::int64_t>(numbers[3])}};
}

}  // namespace

// --- Reads ---------------------------------------------------------------------------------

std::vector<std::string> SimulatedElementAttributes::names(ElementId id) const
{
    const SimulatedDesktop::Element& element = desktop_.element(id);
    std::vector<std::string> names;
    for (const Attribute& attribute : modelAttributes(id)) {
        names.push_back(attribute.name);
    }
    for (const auto& [name, value] : element.overrides) {
        names.push_back(name);
    }
    for (const auto& [name, error] : element.errors) {
        names.push_back(name);
    }
    std::set<std::string> seen;
    std::erase_if(names, [&](const std::string& name) { return !seen.insert(name).second; });
    return names;
}

AccessibilityResult<AccessibilityValue> SimulatedElementAttributes::value(ElementId id,
                                                                          std::string_view attribute) const
{
    const SimulatedDesktop::Element& element = desktop_.element(id);
    if (const auto error = element.errors.find(attribute); error != element.errors.end()) {
        return error->second;
    }
    if (const auto scripted = element.overrides.find(attribute); scripted != element.overrides.end()) {
        return scripted->second;
    }
    for (const Attribute& candidate : modelAttributes(id)) {
        if (candidate.name == attribute) {
            return candidate.read();
        }
    }
    return AccessibilityError::attributeUnsupported;
}

std::vector<std::string> SimulatedElementAttributes::parameterizedNames(ElementId id) const
{
    std::vector<std::string> names;
    for (const ParameterizedAttribute& attribute : modelParameterizedAttributes(id)) {
        names.push_back(attribute.name);
    }
    for (const auto& [name, answer] : desktop_.element(id).parameterized) {
        if (std::ranges::find(names, name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

AccessibilityResult<AccessibilityValue> SimulatedElementAttributes::parameterizedValue(
    ElementId id, std::string_view attribute, const AccessibilityValue& parameter) const
{
    const SimulatedDesktop::Element& element = desktop_.element(id);
    if (const auto scripted = element.parameterized.find(attribute); scripted != element.parameterized.end()) {
        return scripted->second(parameter);
    }
    for (const ParameterizedAttribute& candidate : modelParameterizedAttributes(id)) {
        if (candidate.name == attribute) {
            return candidate.read(parameter);
        }
    }
    return AccessibilityError::attributeUnsupported;
}

std::vector<SimulatedElementAttributes::Attribute> SimulatedElementAttributes::modelAttributes(ElementId id) const
{
    const SimulatedDesktop::Element& element = desktop_.element(id);
    std::vector<Attribute> attributes;
    const auto fixed = [](AccessibilityValue value) { return [value] { return Result(value); }; };
    const auto elementOrNothing = [this](std::optional<ElementId> target) {
        return [this, target]() -> Result {
            if (!target) {
                return AccessibilityError::noValue;
            }
            return AccessibilityValue(desktop_.handle(*target));
        };
    };

    attributes.push_back({"AXRole", fixed(element.role)});
    if (element.role == "AXSystemWide") {
        attributes.push_back({"AXFocusedApplication", [this]() -> Result {
                                  const auto frontmost = desktop_.frontmostApplication();
                                  if (!frontmost) {
                                      return AccessibilityError::noValue;
                                  }
                                  return AccessibilityValue(desktop_.applicationHandle(*frontmost));
                              }});
        attributes.push_back({"AXFocusedUIElement", [this]() -> Result {
                                  const auto frontmost = desktop_.frontmostApplication();
                                  if (!frontmost) {
                                      return AccessibilityError::noValue;
                                  }
                                  return value(desktop_.application(*frontmost).element, "AXFocusedUIElement");
                              }});
        return attributes;
    }
    if (element.subrole) {
        attributes.push_back({"AXSubrole", fixed(*element.subrole)});
    }

    const SimulatedDesktop::Application& application = desktop_.application(element.processIdentifier);
    const bool isApplication = id == application.element;
    // A sleeping application shows an empty tree.
    const bool hidden = isApplication && application.asleep;
    if (element.parent) {
        attributes.push_back({"AXParent", elementOrNothing(element.parent)});
    }
    attributes.push_back({"AXChildren", [this, id, hidden] {
                              AccessibilityArray children;
                              if (!hidden) {
                                  for (const ElementId child : desktop_.element(id).children) {
                                      if (desktop_.element(child).exists) {
                                          children.emplace_back(desktop_.handle(child));
                                      }
                                  }
                              }
                              return Result(std::move(children));
                          }});
    if (isApplication) {
        attributes.push_back({"AXFrontmost", fixed(desktop_.frontmostApplication() == element.processIdentifier)});
        attributes.push_back({"AXWindows", [this, &application, hidden] {
                                  AccessibilityArray windows;
                                  for (const ElementId window :
                                       hidden ? std::vector<ElementId>() : application.windows) {
                                      windows.emplace_back(desktop_.handle(window));
                                  }
                                  return Result(std::move(windows));
                              }});
        attributes.push_back({"AXFocusedWindow", elementOrNothing(hidden ? std::nullopt : application.focusedWindow)});
        attributes.push_back(
            {"AXFocusedUIElement", elementOrNothing(hidden ? std::nullopt : application.focusedElement)});
    } else if (element.window) {
        attributes.push_back({"AXFocused", fixed(application.focusedWindow == id)});
        attributes.push_back({"AXMain", fixed(application.focusedWindow == id)});
    } else {
        attributes.push_back({"AXFocused", fixed(application.focusedElement == id)});
        if (const auto window = desktop_.windowOf(id)) {
            attributes.push_back({"AXWindow", elementOrNothing(window)});
        }
    }
    if (element.frame) {
        const foundation::Rect frame = *element.frame;
        attributes.push_back({"AXFrame", fixed(frame)});
        attributes.push_back({"AXPosition", fixed(foundation::Point{frame.x, frame.y})});
        attributes.push_back({"AXSize", fixed(foundation::Size{frame.width, frame.height})});
    }
    for (const auto& [name, value] : element.attributes) {
        attributes.push_back({name, fixed(value)});
    }
    if (element.role == "AXWebArea") {
        // Web content gives the selection of its focused field as a text marker range.
        attributes.push_back({"AXSelectedTextMarkerRange", [this, id, &application]() -> Result {
                                  const auto focused = application.focusedElement;
                                  if (!focused || !desktop_.element(*focused).field) {
                                      return AccessibilityError::noValue;
                                  }
                                  for (auto current = desktop_.element(*focused).parent; current;
                                       current = desktop_.element(*current).parent) {
                                      if (*current == id) {
                                          return AccessibilityValue(selectionMarker(*focused));
                                      }
                                  }
                                  return AccessibilityError::noValue;
                              }});
    }
    if (element.field) {
        addTextFieldAttributes(id, attributes);
    }
    return attributes;
}

void SimulatedElementAttributes::addTextFieldAttributes(ElementId id, std::vector<Attribute>& attributes) const
{
    const SimulatedDesktop::TextField& field = desktop_.textField(id);
    const SimulatedProviderBehaviours& behaviours = field.behaviours;
    const std::string exposed = behaviours.exposesNoText ? std::string() : desktop_.displayedText(id);
    const AccessibilityRange selection = exposedSelection(id);
    const auto fixed = [](AccessibilityValue value) { return [value] { return Result(value); }; };

    if (!behaviours.textOnlyInStaticTextChildren) {
        attributes.push_back({"AXValue", fixed(exposed)});
        attributes.push_back({"AXNumberOfCharacters", fixed(text::utf16Length(exposed))});
    }
    if (behaviours.caretOnlyThroughTextMarkers) {
        // Names the selection by the field's element object: a replaced field's markers fail.
        attributes.push_back({"AXSelectedTextMarkerRange", fixed(selectionMarker(id))});
    } else {
        attributes.push_back({"AXSelectedTextRange", fixed(selection)});
        if (!behaviours.textOnlyInStaticTextChildren) {
            attributes.push_back(
                {"AXSelectedText", fixed(substring(exposed, {static_cast<std::size_t>(selection.location),
                                                             static_cast<std::size_t>(selection.length)}))});
        }
    }
    const SimulatedFont& font = field.fonts.front().font;
    attributes.push_back(
        {"AXFont", fixed(AccessibilityDictionary{{"AXFontName", font.name}, {"AXFontSize", font.size}})});
}

AccessibilityRange SimulatedElementAttributes::exposedSelection(ElementId id) const
{
    const SimulatedDesktop::TextField& field = desktop_.textField(id);
    if (field.behaviours.exposesNoText) {
        return {};
    }
    const auto start = static_cast<std::size_t>(field.selection.location);
    const std::size_t from = desktop_.displayedPosition(id, start);
    const std::size_t to = desktop_.displayedPosition(id, start + static_cast<std::size_t>(field.selection.length));
    return toAccessibilityRange(from, to - from);
}

AccessibilityTextMarkerRange SimulatedElementAttributes::selectionMarker(ElementId field) const
{
    return makeMarker(desktop_.element(field), exposedSelection(field));
}

std::vector<SimulatedElementAttributes::ParameterizedAttribute>
SimulatedElementAttributes::modelParameterizedAttributes(ElementId id) const
{
    const SimulatedDesktop::Element& element = desktop_.element(id);
    std::vector<ParameterizedAttribute> attributes;
    // Bounds of a marker range, for the field the marker names.
    const ParameterizedRead markerBounds = [this](const AccessibilityValue& parameter) -> Result {
        const auto marker = parseMarker(parameter);
        if (!marker) {
            return AccessibilityError::illegalArgument;
        }
        const SimulatedDesktop::Element* field = desktop_.findElement(marker->field);
        if (!field || !field->exists || !field->field || field->object != marker->object) {
            return AccessibilityError::illegalArgument;
        }
        const auto bounds = desktop_.layout(marker->field)
                                .bounds(static_cast<std::size_t>(marker->range.location),
                                        static_cast<std::size_t>(marker->range.length));
        if (!bounds) {
            return AccessibilityError::illegalArgument;
        }
        return AccessibilityValue(reported(*bounds, desktop_.textField(marker->field).behaviours));
    };
    if (element.role == "AXWebArea") {
        attributes.push_back({"AXBoundsForTextMarkerRange", markerBounds});
    }
    if (!element.field) {
        return attributes;
    }

    const SimulatedDesktop::TextField& field = *element.field;
    const SimulatedProviderBehaviours& behaviours = field.behaviours;
    const std::string exposed = behaviours.exposesNoText ? std::string() : desktop_.displayedText(id);
    const std::size_t length = text::utf16Length(exposed);
    if (!behaviours.textOnlyInStaticTextChildren) {
        attributes.push_back({"AXStringForRange", [exposed, length, behaviours](const AccessibilityValue& parameter) {
                                  const auto range = rangeParameter(parameter, length);
                                  if (!range) {
                                      return Result(range.error());
                                  }
                                  if (behaviours.stringForRangeMaximumLength &&
                                      range->length > *behaviours.stringForRangeMaximumLength) {
                                      return Result(AccessibilityError::cannotComplete);
                                  }
                                  return Result(substring(exposed, *range));
                              }});
        attributes.push_back(
            {"AXAttributedStringForRange", [this, id, exposed, length](const AccessibilityValue& parameter) {
                 const auto range = rangeParameter(parameter, length);
                 if (!range) {
                     return Result(range.error());
                 }
                 // One run per font span that the range meets, counted within the answer.
                 AccessibilityAttributedText attributed{substring(exposed, *range), {}};
                 const SimulatedDesktop::TextField& current = desktop_.textField(id);
                 const bool secure = current.kind == SimulatedTextFieldKind::secure;
                 const std::size_t end = range->location + range->length;
                 for (std::size_t index = 0; index < current.fonts.size(); ++index) {
                     const std::size_t spanStart = secure ? 0 : current.fonts[index].location;
                     const std::size_t spanEnd =
                         secure || index + 1 == current.fonts.size() ? end : current.fonts[index + 1].location;
                     const std::size_t from = std::max(spanStart, range->location);
                     const std::size_t to = std::min(spanEnd, end);
                     if (from < to || (range->length == 0 && index == 0)) {
                         const SimulatedFont& font = current.fonts[index].font;
                         attributed.runs.push_back(
                             {toAccessibilityRange(from - range->location, to - from), font.name, font.size});
                     }
                     if (secure) {
                         break;
                     }
                 }
                 return Result(std::move(attributed));
             }});
    }
    if (!behaviours.noRangeBounds && !behaviours.caretOnlyThroughTextMarkers && !behaviours.exposesNoText) {
        attributes.push_back({"AXBoundsForRange", [this, id, length](const AccessibilityValue& parameter) {
                                  const auto range = rangeParameter(parameter, length);
                                  if (!range) {
                                      return Result(range.error());
                                  }
                                  const SimulatedDesktop::Element& current = desktop_.element(id);
                                  const SimulatedProviderBehaviours& quirks = current.field->behaviours;
                                  auto bounds = *desktop_.layout(id).bounds(range->location, range->length);
                                  if (quirks.boundsAreWholeField) {
                                      bounds = current.frame.value_or(foundation::Rect{});
                                  } else if (quirks.zeroWidthCaretBounds && range->length == 0) {
                                      bounds.width = 0;
                                  }
                                  return Result(reported(bounds, quirks));
                              }});
    }
    if (behaviours.caretOnlyThroughTextMarkers) {
        attributes.push_back({"AXBoundsForTextMarkerRange", markerBounds});
    }
    return attributes;
}

// --- Writes --------------------------------------------------------------------------------

AccessibilityResult<void> SimulatedElementAttributes::write(ElementId id, std::string_view attribute,
                                                            const AccessibilityValue& value)
{
    const SimulatedDesktop::Element& element = desktop_.element(id);
    const auto scripted = element.writeAccepted.find(attribute);
    if (scripted != element.writeAccepted.end() && !scripted->second) {
        return AccessibilityError::cannotComplete;
    }
    const AccessibilityResult<void> handled = writeModelAttribute(id, attribute, value);
    if (handled.ok() || scripted == element.writeAccepted.end()) {
        return handled;
    }
    // Accepted by the script although the model does not handle it: the value is kept.
    desktop_.setAttribute(id, std::string(attribute), value);
    return {};
}

AccessibilityResult<void> SimulatedElementAttributes::writeModelAttribute(ElementId id, std::string_view attribute,
                                                                          const AccessibilityValue& value)
{
    const SimulatedDesktop::Element& element = desktop_.element(id);
    if (element.role == "AXSystemWide") {
        return AccessibilityError::attributeUnsupported;
    }
    const SimulatedDesktop::Application& application = desktop_.application(element.processIdentifier);
    if (attribute == "AXManualAccessibility") {
        const auto* number = value.as<AccessibilityNumber>();
        if (!application.spec.acceptsManualAccessibility && !application.spec.asleepUntilManualAccessibility) {
            return AccessibilityError::attributeUnsupported;
        }
        if (!number) {
            return AccessibilityError::illegalArgument;
        }
        if (number->boolValue() && id == application.element) {
            desktop_.wake(element.processIdentifier);
        }
        return {};
    }
    if (!element.field) {
        return AccessibilityError::attributeUnsupported;
    }
    const SimulatedProviderBehaviours& behaviours = element.field->behaviours;
    if (behaviours.exposesNoText && (attribute == "AXValue" || attribute == "AXSelectedTextRange")) {
        return AccessibilityError::cannotComplete;
    }
    if (attribute == "AXValue" && !behaviours.textOnlyInStaticTextChildren) {
        const auto* written = value.as<std::string>();
        if (!written) {
            return AccessibilityError::illegalArgument;
        }
        desktop_.setText(id, *written);
        return {};
    }
    if (attribute == "AXSelectedTextRange" && !behaviours.caretOnlyThroughTextMarkers) {
        const auto range = rangeParameter(value, text::utf16Length(desktop_.displayedText(id)));
        if (!range) {
            return range.error();
        }
        const std::size_t from = desktop_.storedPosition(id, range->location);
        const std::size_t to = desktop_.storedPosition(id, range->location + range->length);
        desktop_.setSelection(id, from, to - from);
        return {};
    }
    return AccessibilityError::attributeUnsupported;
}

AccessibilityResult<void> SimulatedElementAttributes::edit(ElementId id, AccessibilityRange range,
                                                           std::string_view text)
{
    const SimulatedDesktop::Element& element = desktop_.element(id);
    if (!element.field) {
        return AccessibilityError::attributeUnsupported;
    }
    // Editing the text writes the value: refused where a write of it is.
    const auto scripted = element.writeAccepted.find("AXValue");
    const SimulatedProviderBehaviours& behaviours = element.field->behaviours;
    if ((scripted != element.writeAccepted.end() && !scripted->second) || behaviours.exposesNoText ||
        behaviours.textOnlyInStaticTextChildren) {
        return AccessibilityError::cannotComplete;
    }
    const std::string displayed = desktop_.displayedText(id);
    const auto exposed = rangeParameter(AccessibilityValue(range), text::utf16Length(displayed));
    if (!exposed) {
        return exposed.error();
    }
    // An end between the two halves of a surrogate pair would leave half a character.
    for (const std::size_t end : {exposed->location, exposed->location + exposed->length}) {
        if (text::utf16OffsetFromByte(displayed, text::byteOffsetFromUtf16(displayed, end).value_or(0)) != end) {
            return AccessibilityError::illegalArgument;
        }
    }
    const std::size_t from = desktop_.storedPosition(id, exposed->location);
    const std::size_t to = desktop_.storedPosition(id, exposed->location + exposed->length);
    if (behaviours.editsStopAfterDeleting) {
        desktop_.replaceText(id, from, to - from, "");
        return AccessibilityError::cannotComplete;
    }
    if (!desktop_.replaceText(id, from, to - from, text)) {
        return AccessibilityError::illegalArgument;
    }
    if (behaviours.editsPutCaretAtEnd) {
        desktop_.setSelection(id, text::utf16Length(desktop_.textField(id).text), 0);
    }
    return {};
}

}  // namespace quillora::platform
