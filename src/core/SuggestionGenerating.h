#pragma once

#include <functional>
#include <string>

#include "core/SuggestionRequest.h"
#include "core/SuggestionResult.h"
#include "foundation/Task.h"

namespace quillora {

// A suggestion engine. The operations are awaited from main-thread tasks; the generating ones
// throw SuggestionClientError and pass one raised inside their work on unchanged.
//
// An engine that overrides only one of the two generate operations adds
// `using SuggestionGenerating::generate;` so that the other stays callable on its own type.
class SuggestionGenerating {
public:
    // Gets the cleaned suggestion text so far, on the main thread; answering false asks the
    // engine to stop.
    using PartialHandler = std::function<bool(const std::string& partialText)>;

    virtual ~SuggestionGenerating() = default;

    // One complete suggestion for the request.
    virtual foundation::Task<SuggestionResult> generate(SuggestionRequest request) = 0;

    // Drops whatever the engine keeps between requests (the local engine's prompt cache).
    // Never throws. By default there is nothing to drop.
    virtual foundation::Task<void> resetCachedState();

    // Like generate(request), handing each partial text to `onPartial` as it grows. By
    // default the finished result's text is handed over once: when `onPartial` answers false
    // the result is discarded and SuggestionClientError::cancelled() thrown, otherwise the
    // result is returned. Cancelling the returned task cancels the underlying generation.
    virtual foundation::Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial);
};

}  // namespace quillora
