#include "support/FocusedFieldFixtures.h"

#include <utility>

#include "foundation/Utf8.h"

namespace quillora::testing {

FocusedInputSnapshot fieldSnapshot(std::string precedingText, std::string trailingText)
{
    FocusedInputSnapshot snapshot;
    snapshot.applicationName = "Notes";
    snapshot.bundleIdentifier = "com.apple.Notes";
    snapshot.processIdentifier = 4242;
    snapshot.elementIdentifier = "field-1";
    snapshot.role = "AXTextArea";
    snapshot.caretRect = {100, 200, 2, 18};
    snapshot.caretSource = "range";
    snapshot.selection = {static_cast<int64_t>(foundation::text::utf16Length(precedingText)), 0};
    snapshot.precedingText = std::move(precedingText);
    snapshot.trailingText = std::move(trailingText);
    snapshot.focusChangeSequence = 7;
    return snapshot;
}

FocusedInputContext fieldContext(std::string precedingText, std::string trailingText, uint64_t generation)
{
    return FocusedInputContext::fromSnapshot(fieldSnapshot(std::move(precedingText), std::move(trailingText)),
                                             generation);
}

SuggestionRequest fieldRequest(std::string precedingText, std::string trailingText)
{
    SuggestionRequest request;
    request.context = fieldContext(precedingText, trailingText);
    request.prefixText = std::move(precedingText);
    request.suffixText = std::move(trailingText);
    request.maxPredictionTokens = 7;
    return request;
}

ActiveSuggestionSession generatedSession(FocusedInputContext base, std::string fullText, int64_t consumed)
{
    ActiveSuggestionSession session;
    session.baseContext = std::move(base);
    session.fullText = std::move(fullText);
    session.latency = 0.25;
    return session.withConsumedCharacterCount(consumed);
}

}  // namespace quillora::testing
