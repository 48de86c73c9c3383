// Runs the output checks on arbitrary model text and field text: the sanitizer, the
// suppression evaluation and the insertion planner. Checks what their callers rely on: they
// never fail, a reason always comes with an empty text, a shown text is valid, non-blank,
// single-line when the request says so and within the display width, and a plan never
// carries a carriage return or a control character other than tab and line feed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/Text.h"
#include "foundation/Utf8.h"
#include "output/CaretContextRepairs.h"
#include "output/ModelOutputSanitizer.h"
#include "output/SuggestionInsertionPlanner.h"
#include "output/SuggestionSuppressionEvaluation.h"

namespace {

namespace text = quillora::foundation::text;

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The piece of the input between two byte offsets scaled from control bytes, cut at
// character boundaries.
std::string piece(const std::string& input, uint8_t from, uint8_t to)
{
    auto boundary = [&input](uint8_t scaled) {
        size_t offset = input.size() * scaled / 255;
        while (offset < input.size() && !text::isCharacterBoundary(input, offset)) {
            ++offset;
        }
        return offset;
    };
    const size_t begin = boundary(std::min(from, to));
    return input.substr(begin, boundary(std::max(from, to)) - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const std::string input =
        text::decodeUtf8Lossy(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3));
    quillora::SuggestionRequest request;
    request.context.bundleIdentifier = (data[0] & 1) ? "com.google.Chrome" : "com.apple.Notes";
    request.context.precedingText = piece(input, 0, data[1]);
    request.context.trailingText = piece(input, data[2], 255);
    request.prefixText = request.context.precedingText;
    request.suffixText = request.context.trailingText;
    request.maxPredictionTokens = data[0] >> 3;
    request.allowsMultilineSuggestion = (data[0] & 2) != 0;
    request.contextMode = (data[0] & 4) ? quillora::SuggestionContextMode::codeEditor
                                        : quillora::SuggestionContextMode::generalWriting;
    const std::string raw = piece(input, data[1], data[2]);

    const quillora::SanitizedCompletion result = quillora::sanitizedCompletion(raw, request, {request.suffixText});
    if (result.reason) {
        require(result.text.empty());
    } else {
        require(text::isValidUtf8(result.text));
        require(!text::trim(result.text).empty());
        require(!quillora::containsUnsafeInlineScalar(result.text, request.allowsMultilineSuggestion));
        require(request.allowsMultilineSuggestion || result.text.find('\n') == std::string::npos);
        require(quillora::suggestionDisplayWidth(result.text) <= 140);
        quillora::suppressionReason(result.text, request, nullptr);
    }
    quillora::startsWithAssistantPreamble(raw);

    const auto plan = quillora::makeInsertionPlan(raw, data[1] - 128, request.context.bundleIdentifier, std::nullopt,
                                                  (data[0] & 8) != 0);
    if (const auto* made = std::get_if<quillora::SuggestionInsertionPlan>(&plan)) {
        require(!made->text.empty() && made->text.find('\r') == std::string::npos);
        require(!quillora::containsUnsupportedControlCharacter(made->text));
        require(made->replacementCharacterCount >= 0);
    }
    return 0;
}
