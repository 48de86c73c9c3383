#include "menubar/onboarding/SpringTransition.h"

#include <cmath>
#include <numbers>

#include "foundation/MainExecutor.h"

namespace quillora {

SpringTransition::SpringTransition(double response, double dampingFraction, std::function<void(double)> onFrame)
    : response_(response), dampingFraction_(dampingFraction), onFrame_(std::move(onFrame))
{
}

double SpringTransition::position(double elapsed) const
{
    // The step response of a spring whose undamped period is the response.
    const double omega = 2 * std::numbers::pi / response_;
    const double t = std::max(elapsed, 0.0);
    const double zeta = std::min(dampingFraction_, 0.999);
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * t);
    return 1 - envelope * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

double SpringTransition::settleTime() const
{
    const double omega = 2 * std::numbers::pi / response_;
    return std::log(1000.0) / (std::min(dampingFraction_, 0.999) * omega);
}

void SpringTransition::start(bool reduceMotion)
{
    timer_.reset();
    if (reduceMotion) {
        finish();
        return;
    }
    startTime_ = foundation::MainExecutor::current().uptime();
    progress_ = 0;
    if (onFrame_) {
        onFrame_(progress_);
    }
    timer_.emplace(1 / framesPerSecond, [this] { step(); });
}

void SpringTransition::finish()
{
    timer_.reset();
    progress_ = 1;
    if (onFrame_) {
        onFrame_(progress_);
    }
}

void SpringTransition::step()
{
    const double elapsed = foundation::MainExecutor::current().uptime() - startTime_;
    if (elapsed >= settleTime()) {
        finish();
        return;
    }
    progress_ = position(elapsed);
    if (onFrame_) {
        onFrame_(progress_);
    }
}

}  // namespace quillora
