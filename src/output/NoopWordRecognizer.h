#pragma once

#include "core/WordRecognizing.h"

namespace quillora {

// Stands in for a missing recognizer: every word is valid.
struct NoopWordRecognizer final : WordRecognizing {
    foundation::Task<bool> isValidWordAsync(std::string word, std::optional<std::string> language) const override;
};

}  // namespace quillora
