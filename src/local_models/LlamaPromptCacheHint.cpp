#include "local_models/LlamaPromptCacheHint.h"

namespace quillora {

std::string LlamaPromptCacheHint::description() const
{
    switch (status) {
    case Status::noPreviousRequest: return "miss: no previous successful request";
    case Status::focusChanged: return "miss: focused field changed";
    case Status::samplingChanged: return "miss: sampling settings changed";
    case Status::noSharedPrefix: return "miss: no shared prompt prefix";
    case Status::hit: return "hit: reusing " + std::to_string(reusablePromptBytes.value_or(0)) + " prompt bytes";
    }
    return {};
}

}  // namespace quillora
