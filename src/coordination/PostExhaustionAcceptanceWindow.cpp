#include "coordination/PostExhaustionAcceptanceWindow.h"

#include "foundation/Text.h"

namespace quillora::PostExhaustionAcceptanceWindow {

Arm Arm::opening(foundation::WallTime now, std::string_view expectedPrecedingText)
{
    return {now + kDurationSeconds, foundation::text::suffix(expectedPrecedingText, kExpectedSuffixCharacterCount)};
}

}  // namespace quillora::PostExhaustionAcceptanceWindow
