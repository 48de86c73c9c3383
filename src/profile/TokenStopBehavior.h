#pragma once

namespace quillora {

// What generation does after a token: go on, stop and drop the token, or stop after it.
enum class TokenStopBehavior {
    continueGeneration,
    stopAndSuppress,
    stopAndDisplay,
};

}  // namespace quillora
