#pragma once

#include <string>
#include <utility>

namespace quillora {

// The local runtime's state as the user sees it. Every case but idle carries the message the
// user is shown; a default state is idle.
class RuntimeBootstrapState {
public:
    enum class Kind {
        starting,  // start-up of the runtime has begun
        loading,  // a model is being loaded into memory
        ready,  // a model is loaded and usable
        failed,  // start-up or loading failed; the message is the error's description
        idle,  // nothing is loaded and nothing is happening
    };

    RuntimeBootstrapState() = default;

    static RuntimeBootstrapState starting(std::string message) { return {Kind::starting, std::move(message)}; }
    static RuntimeBootstrapState loading(std::string message) { return {Kind::loading, std::move(message)}; }
    static RuntimeBootstrapState ready(std::string message) { return {Kind::ready, std::move(message)}; }
    static RuntimeBootstrapState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static RuntimeBootstrapState idle() { return {}; }

    Kind kind() const { return kind_; }
    // The user-facing message; empty for idle.
    const std::string& message() const { return message_; }

    bool operator==(const RuntimeBootstrapState&) const = default;

private:
    RuntimeBootstrapState(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_ = Kind::idle;
    std::string message_;
};

}  // namespace quillora
