#include "input/InputSuppressionController.h"

#include "foundation/MainExecutor.h"

namespace quillora {

void InputSuppressionController::arm(int64_t keyDowns)
{
    foundation::assertMainThread();
    remainingKeyDownSuppressions = keyDowns;
    suppressionExpiry = foundation::WallTime::now() + suppressionWindowSeconds;
}

}  // namespace quillora
