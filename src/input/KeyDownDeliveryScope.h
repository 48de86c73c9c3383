#pragma once

#include <cstdint>
#include <optional>

namespace quillora {

// The serial of the key-down that a key tap is handing to the suggestion coordinator right
// now, or none outside such a call. Both taps (the input monitor and the acceptance tap)
// report the same physical key-down with the same serial, so the coordinator can make one
// key change a suggestion session at most once, whichever tap reports it first. Main thread
// only.
std::optional<std::uint64_t> currentKeyDownSerial();

// Makes `serial` the current key-down serial for its lifetime, for the calls a tap makes
// into the coordinator while one key-down waits in it; restores the previous answer when it
// ends, so scopes nest. Main thread only.
class KeyDownDeliveryScope {
public:
    explicit KeyDownDeliveryScope(std::uint64_t serial);
    ~KeyDownDeliveryScope();
    KeyDownDeliveryScope(const KeyDownDeliveryScope&) = delete;
    KeyDownDeliveryScope& operator=(const KeyDownDeliveryScope&) = delete;

private:
    std::optional<std::uint64_t> previous_;
};

}  // namespace quillora
