#include "platform/AccessibilityValue.h"

namespace quillora::platform {

bool AccessibilityNumber::boolValue() const { return doubleValue() != 0.0; }

double AccessibilityNumber::doubleValue() const
{
    return std::visit([](auto number) { return static_cast<double>(number); }, value);
}

}  // namespace quillora::platform
