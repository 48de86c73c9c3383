#include "local_models/LlamaRuntimeError.h"

#include <utility>

namespace quillora {

LlamaRuntimeError::LlamaRuntimeError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

LlamaRuntimeError LlamaRuntimeError::unavailable(std::string message)
{
    return {Kind::unavailable, std::move(message)};
}

LlamaRuntimeError LlamaRuntimeError::generationFailed(std::string message)
{
    return {Kind::generationFailed, std::move(message)};
}

LlamaRuntimeError LlamaRuntimeError::cancelled() { return {Kind::cancelled, "Runtime work was cancelled."}; }

std::string describeError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& described) {
        return described.what();
    } catch (...) {
        return "Unknown error.";
    }
}

}  // namespace quillora
