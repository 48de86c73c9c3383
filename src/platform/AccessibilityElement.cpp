#include "platform/AccessibilityElement.h"

#include <stdexcept>

namespace quillora::platform {

AccessibilityElement::AccessibilityElement(std::shared_ptr<const Reference> reference)
    : reference_(std::move(reference))
{
    if (!reference_) {
        throw std::invalid_argument("An accessibility element needs a reference.");
    }
}

}  // namespace quillora::platform
