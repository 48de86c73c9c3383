#pragma once

#include <cstdint>

#include "foundation/WallTime.h"

namespace quillora {

// How many of the next key-downs are still the program's own, and until when. The inserter
// arms it just before it posts key events; the input monitor counts them off, so that the
// program's typing into another application is not taken for the user's even when the
// application's event path loses the synthetic-event tag. One instance, shared by the
// inserter and the input monitor. Main thread only.
class InputSuppressionController {
public:
    // How long an armed count holds.
    static constexpr double suppressionWindowSeconds = 1.0;

    // How many more key-downs are still to be taken as the program's own.
    int64_t remainingKeyDownSuppressions = 0;
    // Until when that count holds.
    foundation::WallTime suppressionExpiry = foundation::WallTime::distantPast();

    // Expects `keyDowns` of the program's key-downs within the window from now; 0 disarms.
    void arm(int64_t keyDowns);
};

}  // namespace quillora
