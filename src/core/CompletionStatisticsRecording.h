#pragma once

#include <optional>
#include <string>

namespace quillora {

// Where the coordinator reports what became of suggestions. Latencies are in seconds. The
// recorder itself ignores every report while statistics are switched off. Main thread only.
class CompletionStatisticsRecording {
public:
    virtual ~CompletionStatisticsRecording() = default;

    // A suggestion was generated.
    virtual void recordGenerated(std::optional<double> latency) = 0;
    // A suggestion became visible.
    virtual void recordShown() = 0;
    // A generated suggestion was suppressed.
    virtual void recordSuppressed() = 0;
    // An accept key was acted on; the latency is the accepted suggestion's.
    virtual void recordAcceptance(std::optional<double> latency) = 0;
    // Text was inserted by an accept key into the application with that bundle identifier.
    virtual void recordAccepted(const std::string& text, const std::optional<std::string>& bundleIdentifier) = 0;
    // A shown or ready suggestion was dropped without being accepted.
    virtual void recordDropped() = 0;
};

}  // namespace quillora
