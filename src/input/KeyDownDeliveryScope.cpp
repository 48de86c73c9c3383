#include "input/KeyDownDeliveryScope.h"

#include "foundation/MainExecutor.h"

namespace quillora {

namespace {

// Main-thread state, like the taps that set it.
std::optional<std::uint64_t>& deliveredSerial()
{
    static std::optional<std::uint64_t> serial;
    return serial;
}

}  // namespace

std::optional<std::uint64_t> currentKeyDownSerial()
{
    foundation::assertMainThread();
    return deliveredSerial();
}

KeyDownDeliveryScope::KeyDownDeliveryScope(std::uint64_t serial) : previous_(deliveredSerial())
{
    foundation::assertMainThread();
    deliveredSerial() = serial;
}

KeyDownDeliveryScope::~KeyDownDeliveryScope() { deliveredSerial() = previous_; }

}  // namespace quillora
