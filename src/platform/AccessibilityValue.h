#pragma once

#include "foundation/Geometry.h"
#include "platform/AccessibilityElement.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillora::platform {

// A text range in UTF-16 units, as accessibility ranges count (location and length are
// signed, as the platform's range values hold them).
struct AccessibilityRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    bool operator==(const AccessibilityRange&) const = default;
};

// A number as the platform types it: an integer, a floating-point number or a Boolean.
struct AccessibilityNumber {
    std::variant<std::int64_t, double, bool> value;

    // Every number reads as a Boolean (non-zero is true), as the platform's numbers do.
    bool boolValue() const;
    double doubleValue() const;
    bool operator==(const AccessibilityNumber&) const = default;
};

// One run of an attributed text: a range of the text (UTF-16 units) drawn in one font.
struct AccessibilityTextRun {
    AccessibilityRange range;
    std::string fontName;
    double fontSize = 0;

    bool operator==(const AccessibilityTextRun&) const = default;
};

// A text with its font runs.
struct AccessibilityAttributedText {
    std::string text;
    std::vector<AccessibilityTextRun> runs;

    bool operator==(const AccessibilityAttributedText&) const = default;
};

// A URL value (not a text that happens to hold one).
struct AccessibilityURL {
    std::string absoluteString;

    bool operator==(const AccessibilityURL&) const = default;
};

// A range between two text markers, as web content gives its selection. Opaque: only the
// implementation that made it reads it, when it comes back as a parameter.
struct AccessibilityTextMarkerRange {
    std::string opaque;

    bool operator==(const AccessibilityTextMarkerRange&) const = default;
};

// A value of a type that none of the others describes.
struct AccessibilityUnknownObject {
    std::string typeDescription;

    bool operator==(const AccessibilityUnknownObject&) const = default;
};

class AccessibilityValue;
using AccessibilityArray = std::vector<AccessibilityValue>;
using AccessibilityDictionary = std::map<std::string, AccessibilityValue, std::less<>>;

// One attribute value, parameter or written value, with the type the platform gives it.
// Rectangles, points and sizes are in points, in global coordinates with the origin at the
// top left of the primary screen and y growing downwards (the accessibility convention;
// callers convert). Arrays may mix elements with other values.
class AccessibilityValue {
public:
    enum class Type {
        text,
        attributedText,
        number,
        range,
        rect,
        point,
        size,
        element,
        array,
        url,
        dictionary,
        textMarkerRange,
        unknown,
    };
    using Storage = std::variant<std::string, AccessibilityAttributedText, AccessibilityNumber, AccessibilityRange,
                                 foundation::Rect, foundation::Point, foundation::Size, AccessibilityElement,
                                 AccessibilityArray, AccessibilityURL, AccessibilityDictionary,
                                 AccessibilityTextMarkerRange, AccessibilityUnknownObject>;

    AccessibilityValue(std::string text) : storage_(std::move(text)) {}
    AccessibilityValue(std::string_view text) : storage_(std::string(text)) {}
    AccessibilityValue(const char* text) : storage_(std::string(text)) {}
    AccessibilityValue(bool value) : storage_(AccessibilityNumber{value}) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) AccessibilityValue(T value)
        : storage_(AccessibilityNumber{static_cast<std::int64_t>(value)})
    {
    }
    AccessibilityValue(double value) : storage_(AccessibilityNumber{value}) {}
    AccessibilityValue(AccessibilityAttributedText value) : storage_(std::move(value)) {}
    AccessibilityValue(AccessibilityNumber value) : storage_(std::move(value)) {}
    AccessibilityValue(AccessibilityRange value) : storage_(value) {}
    AccessibilityValue(foundation::Rect value) : storage_(value) {}
    AccessibilityValue(foundation::Point value) : storage_(value) {}
    AccessibilityValue(foundation::Size value) : storage_(value) {}
    AccessibilityValue(AccessibilityElement value) : storage_(std::move(value)) {}
    AccessibilityValue(AccessibilityArray value) : storage_(std::move(value)) {}
    AccessibilityValue(AccessibilityURL value) : storage_(std::move(value)) {}
    AccessibilityValue(AccessibilityDictionary value) : storage_(std::move(value)) {}
    AccessibilityValue(AccessibilityTextMarkerRange value) : storage_(std::move(value)) {}
    AccessibilityValue(AccessibilityUnknownObject value) : storage_(std::move(value)) {}

    Type type() const { return static_cast<Type>(storage_.index()); }
    const Storage& storage() const { return storage_; }

    // The value as one type; null when it has another.
    template <class T>
    const T* as() const
    {
        return std::get_if<T>(&storage_);
    }

    bool operator==(const AccessibilityValue&) const = default;

private:
    Storage storage_;
};

}  // namespace quillora::platform
