#include "engines/FoundationModelAvailabilityState.h"

namespace quillora {

std::string FoundationModelAvailabilityState::message() const
{
    return isAvailable ? "Apple Intelligence is available." : reason;
}

}  // namespace quillora
