#include "engines/FoundationModelAvailabilityState.h"

namespace quillora {

std::string FoundationModelAvailabilityState::message() const
{
    return isAvailable ? "The system model is available." : reason;
}

}  // namespace quillora
