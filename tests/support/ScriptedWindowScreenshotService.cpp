#include "support/ScriptedWindowScreenshotService.h"

#include "foundation/CancellationToken.h"
#include "foundation/MainExecutor.h"
#include "support/HeldUntilCancelled.h"

namespace quillora::testing {

struct ScriptedWindowScreenshotService::State {
    std::deque<Response> script;
    std::vector<Request> requests;
    std::deque<std::variant<FrontmostWindowRegion, WindowScreenshotError>> regions;
    std::vector<std::pair<FocusedInputSnapshot, int64_t>> regionRequests;
    // Held crops wait for this gate, a long sleep that release() cuts short.
    std::optional<foundation::Task<void>> holdGate;
};

ScriptedWindowScreenshotService::ScriptedWindowScreenshotService() : state_(std::make_shared<State>()) {}

void ScriptedWindowScreenshotService::script(Response response) { state_->script.push_back(std::move(response)); }

void ScriptedWindowScreenshotService::release()
{
    if (state_->holdGate) {
        state_->holdGate->cancel();
        state_->holdGate.reset();
    }
}

const std::vector<ScriptedWindowScreenshotService::Request>& ScriptedWindowScreenshotService::requests() const
{
    return state_->requests;
}

foundation::Task<CalibrationCrop> ScriptedWindowScreenshotService::captureCalibrationCrop(FocusedInputContext context)
{
    state_->requests.push_back({std::move(context), foundation::MainExecutor::current().uptime()});
    Response response = error(WindowScreenshotError::captureFailed("No scripted crop."));
    if (!state_->script.empty()) {
        response = std::move(state_->script.front());
        state_->script.pop_front();
    }
    std::optional<foundation::Task<void>> gate;
    if (response.held) {
        if (!state_->holdGate) {
            state_->holdGate = heldUntilCancelled();
        }
        gate = state_->holdGate;
    }
    return respond(std::move(response), std::move(gate));
}

void ScriptedWindowScreenshotService::scriptRegion(std::variant<FrontmostWindowRegion, WindowScreenshotError> outcome)
{
    state_->regions.push_back(std::move(outcome));
}

const std::vector<std::pair<FocusedInputSnapshot, int64_t>>& ScriptedWindowScreenshotService::regionRequests() const
{
    return state_->regionRequests;
}

foundation::Task<FrontmostWindowRegion> ScriptedWindowScreenshotService::captureFrontmostWindowRegion(
    FocusedInputSnapshot snapshot, int64_t referenceDimension)
{
    state_->regionRequests.emplace_back(std::move(snapshot), referenceDimension);
    std::variant<FrontmostWindowRegion, WindowScreenshotError> outcome =
        WindowScreenshotError::captureFailed("No scripted region.");
    if (!state_->regions.empty()) {
        outcome = std::move(state_->regions.front());
        state_->regions.pop_front();
    }
    return foundation::Task<FrontmostWindowRegion>::run(
        [outcome = std::move(outcome)]() -> foundation::Task<FrontmostWindowRegion> {
            if (const auto* failure = std::get_if<WindowScreenshotError>(&outcome)) {
                throw *failure;
            }
            co_return std::get<FrontmostWindowRegion>(outcome);
        });
}

foundation::Task<CalibrationCrop> ScriptedWindowScreenshotService::respond(Response response,
                                                                           std::optional<foundation::Task<void>> gate)
{
    if (gate) {
        co_await *gate;
    }
    if (const auto* failure = std::get_if<WindowScreenshotError>(&response.outcome)) {
        throw *failure;
    }
    co_return std::get<CalibrationCrop>(response.outcome);
}

}  // namespace quillora::testing
