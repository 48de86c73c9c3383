#pragma once

#include <functional>
#include <optional>

#include "foundation/RepeatingTimer.h"

namespace quillora {

// A value-keyed spring of the onboarding views: when the value it follows changes it runs from 0
// to 1 (slightly past 1 and back, as a spring of that damping does), stepped by a 60 Hz timer of
// the main executor with the executor's uptime as its clock, and reports every frame. With less
// motion asked for it jumps to 1 at once. Main thread only.
class SpringTransition {
public:
    static constexpr double framesPerSecond = 60;

    // `onFrame` receives the progress of each frame, 1 at the last.
    SpringTransition(double response, double dampingFraction, std::function<void(double)> onFrame);

    // The spring's position `elapsed` seconds after a start from 0 towards 1.
    double position(double elapsed) const;
    // When the spring is within a thousandth of its target for good.
    double settleTime() const;

    // Starts again from 0; at once to 1 with `reduceMotion`.
    void start(bool reduceMotion);
    // Ends a running transition at 1.
    void finish();
    bool isRunning() const { return timer_.has_value(); }
    double progress() const { return progress_; }

private:
    void step();

    double response_;
    double dampingFraction_;
    std::function<void(double)> onFrame_;
    std::optional<foundation::RepeatingTimer> timer_;
    double startTime_ = 0;
    double progress_ = 1;
};

}  // namespace quillora
