#pragma once

#include <string>

namespace quillora {

// Screen text as it may enter a prompt.
struct VisualContextExcerpt {
    std::string text;

    bool operator==(const VisualContextExcerpt&) const = default;
};

}  // namespace quillora
