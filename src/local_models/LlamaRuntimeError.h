#pragma once

#include <exception>
#include <string>

namespace quillora {

// The error every operation of the local runtime throws. message() (and what()) is the
// user-facing description.
class LlamaRuntimeError : public std::exception {
public:
    enum class Kind {
        // The runtime or the model cannot be used (for example no model is loaded).
        unavailable,
        // An operation on a loaded model failed.
        generationFailed,
        cancelled,
    };

    static LlamaRuntimeError unavailable(std::string message);
    static LlamaRuntimeError generationFailed(std::string message);
    static LlamaRuntimeError cancelled();

    Kind kind() const { return kind_; }
    // The carried message; "Runtime work was cancelled." for cancelled.
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const LlamaRuntimeError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

private:
    LlamaRuntimeError(Kind kind, std::string message);

    Kind kind_;
    std::string message_;
};

// The description of any error: what() of a std::exception, else "Unknown error.".
std::string describeError(const std::exception_ptr& error);

}  // namespace quillora
