#pragma once

#include <exception>
#include <string>

namespace quillora {

// Why the runtime locator found no model to use. message() (and what()) is the text the
// runtime manager shows.
class BundledRuntimeLocatorError : public std::exception {
public:
    enum class Kind { runtimeDirectoryMissing, modelMissing, namedModelMissing };

    // "Runtime directory is missing at <path>."
    static BundledRuntimeLocatorError runtimeDirectoryMissing(std::string path);
    // "No GGUF model was found at <path>."
    static BundledRuntimeLocatorError modelMissing(std::string path);
    // "The local model <name> was not found."
    static BundledRuntimeLocatorError namedModelMissing(std::string filename);

    Kind kind() const { return kind_; }
    // The directory path or the file name the error carries.
    const std::string& payload() const { return payload_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const BundledRuntimeLocatorError& other) const
    {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

private:
    BundledRuntimeLocatorError(Kind kind, std::string payload, std::string message);

    Kind kind_;
    std::string payload_;
    std::string message_;
};

}  // namespace quillora
