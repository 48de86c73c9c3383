#include "core/SuggestionGenerating.h"

#include "core/SuggestionClientError.h"

namespace quillora {

namespace {

foundation::Task<SuggestionResult> deliverOnce(foundation::Task<SuggestionResult> generation,
                                               SuggestionGenerating::PartialHandler onPartial)
{
    // The generation runs as its own task; a cancellation of this one is passed on to it.
    const foundation::CancellationRegistration forwarding =
        foundation::currentCancellationToken().onCancel([generation] { generation.cancel(); });
    SuggestionResult result = co_await generation;
    if (!onPartial(result.text)) {
        throw SuggestionClientError::cancelled();
    }
    co_return result;
}

}  // namespace

foundation::Task<void> SuggestionGenerating::resetCachedState() { co_return; }

foundation::Task<SuggestionResult> SuggestionGenerating::generate(SuggestionRequest request, PartialHandler onPartial)
{
    // Not a coroutine itself: the default adds no use of the engine after this call.
    return deliverOnce(generate(std::move(request)), std::move(onPartial));
}

}  // namespace quillora
