#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "context/WindowScreenshotService.h"

namespace quillora::testing {

// A window screenshot service whose every calibration crop follows the next scripted
// response: a crop, an error, or a crop held until the test releases it. It records each
// request with the executor's uptime at the time. A request without a scripted response
// fails with captureFailed("No scripted crop.").
class ScriptedWindowScreenshotService final : public WindowScreenshotService {
public:
    struct Response {
        std::variant<CalibrationCrop, WindowScreenshotError> outcome;
        bool held = false;
    };
    struct Request {
        FocusedInputContext context;
        double uptime = 0;
    };

    static Response crop(CalibrationCrop crop) { return {std::move(crop)}; }
    static Response error(WindowScreenshotError error) { return {std::move(error)}; }
    // Returned once release() is called (advance virtual time with advance(), not runAll(),
    // while one is held).
    static Response held(CalibrationCrop crop) { return {std::move(crop), true}; }

    ScriptedWindowScreenshotService();

    void script(Response response);
    // Lets the held crops return.
    void release();
    const std::vector<Request>& requests() const;

    // The region captures answer these in turn, then captureFailed("No scripted region.").
    void scriptRegion(std::variant<FrontmostWindowRegion, WindowScreenshotError> outcome);
    // The snapshot and reference dimension of every region capture.
    const std::vector<std::pair<FocusedInputSnapshot, int64_t>>& regionRequests() const;

    foundation::Task<CalibrationCrop> captureCalibrationCrop(FocusedInputContext context) override;
    foundation::Task<FrontmostWindowRegion> captureFrontmostWindowRegion(FocusedInputSnapshot snapshot,
                                                                         int64_t referenceDimension) override;

private:
    struct State;
    static foundation::Task<CalibrationCrop> respond(Response response, std::optional<foundation::Task<void>> gate);

    std::shared_ptr<State> state_;
};

}  // namespace quillora::testing
