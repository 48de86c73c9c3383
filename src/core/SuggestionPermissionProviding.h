#pragma once

#include "foundation/Publisher.h"

namespace quillora {

// The permission grants the coordinator depends on. Main thread only.
class SuggestionPermissionProviding {
public:
    virtual ~SuggestionPermissionProviding() = default;

    // Whether Input Monitoring is granted now.
    virtual bool inputMonitoringGranted() const = 0;
    // Whether Screen Recording is granted now.
    virtual bool screenRecordingGranted() const = 0;
    // Each delivers the current grant on subscription and every later value, once the grant
    // reads above answer it: a subscriber acts on the grants as they are now.
    virtual foundation::Publisher<bool> inputMonitoringGrantedPublisher() const = 0;
    virtual foundation::Publisher<bool> screenRecordingGrantedPublisher() const = 0;
};

}  // namespace quillora
