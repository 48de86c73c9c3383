#pragma once

#include <string>
#include <vector>

namespace quillora {

// What is known about suggestions in one application or family, sentence by sentence.
struct CompatibilitySupportFacts {
    std::vector<std::string> workingFieldTypes{};
    std::vector<std::string> unsupportedFieldTypes{};
    std::string caretGeometryQuality{};
    std::string textExtractionQuality{};
    std::string selectionSupport{};
    std::string suffixSupport{};
    std::string cloudHybridSafety{};
    std::vector<std::string> setupInstructions{};

    bool operator==(const CompatibilitySupportFacts&) const = default;
};

}  // namespace quillora
