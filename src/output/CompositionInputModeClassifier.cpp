#include "output/CompositionInputModeClassifier.h"

#include "foundation/Text.h"

#include <algorithm>

namespace quillora {

bool CompositionInputModeClassifier::isComposingInputSource(std::optional<std::string_view> inputSourceIdentifier) const
{
    if (!inputSourceIdentifier) {
        return false;
    }
    const std::string identifier = foundation::text::lowercased(*inputSourceIdentifier);
    return std::ranges::any_of(composingInputSourceIdentifiers, [&](const std::string& keyword) {
        return identifier.find(keyword) != std::string::npos;
    });
}

}  // namespace quillora
