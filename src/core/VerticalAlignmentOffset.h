#pragma once

#include <optional>
#include <variant>

namespace quillora {

// A vertical nudge of the ghost text: a fixed amount in points, a multiple of the ghost
// text's line height, both together, or none. The overlay works out the amount once the
// line height is known and subtracts it from the panel's y (y up), so a positive amount
// lowers the ghost text.
struct VerticalAlignmentOffset {
    struct Constant {
        double value = 0;
        bool operator==(const Constant&) const = default;
    };
    struct LineHeightScale {
        double scale = 0;
        bool operator==(const LineHeightScale&) const = default;
    };
    struct LineHeightPlusConstant {
        double scale = 0;
        double constant = 0;
        bool operator==(const LineHeightPlusConstant&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };

    // The cases in their declared order.
    std::variant<Constant, LineHeightScale, LineHeightPlusConstant, None> value = None{};

    static VerticalAlignmentOffset constant(double amount) { return {Constant{amount}}; }
    static VerticalAlignmentOffset lineHeightScale(double scale) { return {LineHeightScale{scale}}; }
    static VerticalAlignmentOffset lineHeightPlusConstant(double scale, double constant)
    {
        return {LineHeightPlusConstant{scale, constant}};
    }
    static VerticalAlignmentOffset none() { return {None{}}; }

    // The points this nudge stands for at a line height: k for constant(k), s × lineHeight
    // for lineHeightScale(s), s × lineHeight + k for lineHeightPlusConstant(s, k); none for
    // none.
    std::optional<double> amount(double lineHeight) const
    {
        if (const auto* constant = std::get_if<Constant>(&value)) {
            return constant->value;
        }
        if (const auto* scale = std::get_if<LineHeightScale>(&value)) {
            return scale->scale * lineHeight;
        }
        if (const auto* both = std::get_if<LineHeightPlusConstant>(&value)) {
            return both->scale * lineHeight + both->constant;
        }
        return std::nullopt;
    }

    // Same case and equal payloads.
    bool operator==(const VerticalAlignmentOffset&) const = default;
};

}  // namespace quillora
