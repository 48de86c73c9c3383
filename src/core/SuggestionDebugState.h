#pragma once

#include <string>
#include <utility>

namespace quillora {

// The coordinator's published status.
class SuggestionDebugState {
public:
    enum class Kind {
        // Suggestions cannot run; the message says why.
        disabled,
        // A suggestion is shown, with its text and reported latency.
        ready,
        // The last generation failed; the message says why.
        failed,
        idle,
        debouncing,
        generating,
    };

    static SuggestionDebugState disabled(std::string message) { return {Kind::disabled, std::move(message), 0}; }
    static SuggestionDebugState ready(std::string text, double latency)
    {
        return {Kind::ready, std::move(text), latency};
    }
    static SuggestionDebugState failed(std::string message) { return {Kind::failed, std::move(message), 0}; }
    static SuggestionDebugState idle() { return {Kind::idle, {}, 0}; }
    static SuggestionDebugState debouncing() { return {Kind::debouncing, {}, 0}; }
    static SuggestionDebugState generating() { return {Kind::generating, {}, 0}; }

    SuggestionDebugState() = default;

    Kind kind() const { return kind_; }
    // The message of disabled and failed, the suggestion text of ready; empty otherwise.
    const std::string& text() const { return text_; }
    // The latency of ready; 0 otherwise.
    double latency() const { return latency_; }

    bool operator==(const SuggestionDebugState&) const = default;

private:
    SuggestionDebugState(Kind kind, std::string text, double latency)
        : kind_(kind), text_(std::move(text)), latency_(latency)
    {
    }

    Kind kind_ = Kind::idle;
    std::string text_;
    double latency_ = 0;
};

}  // namespace quillora
