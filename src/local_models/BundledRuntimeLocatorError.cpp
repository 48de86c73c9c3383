#include "local_models/BundledRuntimeLocatorError.h"

#include <utility>

namespace quillora {

BundledRuntimeLocatorError::BundledRuntimeLocatorError(Kind kind, std::string payload, std::string message)
    : kind_(kind), payload_(std::move(payload)), message_(std::move(message))
{
}

BundledRuntimeLocatorError BundledRuntimeLocatorError::runtimeDirectoryMissing(std::string path)
{
    std::string message = "Runtime directory is missing at " + path + ".";
    return {Kind::runtimeDirectoryMissing, std::move(path), std::move(message)};
}

BundledRuntimeLocatorError BundledRuntimeLocatorError::modelMissing(std::string path)
{
    std::string message = "No GGUF model was found at " + path + ".";
    return {Kind::modelMissing, std::move(path), std::move(message)};
}

BundledRuntimeLocatorError BundledRuntimeLocatorError::namedModelMissing(std::string filename)
{
    std::string message = "The local model " + filename + " was not found.";
    return {Kind::namedModelMissing, std::move(filename), std::move(message)};
}

}  // namespace quillora
