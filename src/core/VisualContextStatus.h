#pragma once

#include <string>
#include <utility>

namespace quillora {

// The state of the screen context: unavailable or failed (each with a message saying why),
// or one of the stages of building an excerpt.
class VisualContextStatus {
public:
    enum class Kind {
        unavailable,
        failed,
        idle,
        capturing,
        extractingText,
        summarizingText,
        ready,
    };

    static VisualContextStatus unavailable(std::string message) { return {Kind::unavailable, std::move(message)}; }
    static VisualContextStatus failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static VisualContextStatus idle() { return {Kind::idle, {}}; }
    static VisualContextStatus capturing() { return {Kind::capturing, {}}; }
    static VisualContextStatus extractingText() { return {Kind::extractingText, {}}; }
    static VisualContextStatus summarizingText() { return {Kind::summarizingText, {}}; }
    static VisualContextStatus ready() { return {Kind::ready, {}}; }

    VisualContextStatus() = default;

    Kind kind() const { return kind_; }
    // The message of unavailable and failed; empty otherwise.
    const std::string& message() const { return message_; }

    bool operator==(const VisualContextStatus&) const = default;

private:
    VisualContextStatus(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_ = Kind::idle;
    std::string message_;
};

}  // namespace quillora
