#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/OnDeviceLanguageModel.h"

namespace quillora::platform {

// An on-device model played by a test. The test sets the availability; each change calls the
// observers registered before it once, from a thread of the model's own, as the platform does.
// Each session made takes the next scripted response: a text after a virtual delay, snapshots
// after virtual delays (optionally ending in an error), or an error. A session without a
// script fails with OnDeviceGenerationError "No scripted response.". Sessions, prompts and
// options are recorded. Make it with std::make_shared: configured() hands out itself.
class ScriptedOnDeviceLanguageModel final : public OnDeviceLanguageModel,
                                            public std::enable_shared_from_this<ScriptedOnDeviceLanguageModel> {
public:
    struct Snapshot {
        // Virtual seconds after the previous snapshot (or after the request).
        double delay = 0;
        std::string text;
    };
    struct Script {
        std::vector<Snapshot> snapshots;
        // Thrown after the snapshots.
        std::exception_ptr error;
    };
    struct Request {
        bool streaming = false;
        std::string prompt;
        OnDeviceGenerationOptions options;

        bool operator==(const Request&) const = default;
    };
    struct SessionRecord {
        std::vector<std::string> tools;
        std::string instructions;
        std::vector<Request> requests;

        bool operator==(const SessionRecord&) const = default;
    };

    // A response that is `text`, complete after `delay`.
    static Script text(std::string text, double delay = 0);
    static Script snapshots(std::vector<Snapshot> snapshots, std::exception_ptr errorAtEnd = nullptr);
    template <class E>
    static Script failure(E error, double delay = 0)
    {
        return failure(std::make_exception_ptr(std::move(error)), delay);
    }
    static Script failure(std::exception_ptr error, double delay = 0);

    explicit ScriptedOnDeviceLanguageModel(
        OnDeviceModelAvailability availability = OnDeviceModelAvailability::available());
    ~ScriptedOnDeviceLanguageModel() override;

    // Stores the availability; a different value notifies the observers registered so far.
    void setAvailability(OnDeviceModelAvailability availability);
    // Waits (real time) until every notification handed to the model's thread was made.
    void waitForNotifications();
    // The observers registered and not yet notified.
    std::size_t pendingObserverCount() const;

    void script(Script script);
    std::vector<SessionRecord> sessions() const;
    std::vector<std::pair<OnDeviceModelUseCase, OnDeviceModelGuardrails>> configurations() const;

    std::shared_ptr<OnDeviceLanguageModel> configured(OnDeviceModelUseCase useCase,
                                                      OnDeviceModelGuardrails guardrails) override;
    OnDeviceModelAvailability availability() override;
    OnDeviceModelAvailability observeAvailability(std::function<void()> onNextChange) override;
    std::shared_ptr<OnDeviceLanguageModelSession> makeSession(std::vector<std::string> tools,
                                                              std::string instructions) override;

private:
    class Session;
    class Stream;
    struct Records {
        std::mutex mutex;
        std::vector<SessionRecord> sessions;
    };

    void runNotifications();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    OnDeviceModelAvailability availability_;
    std::vector<std::function<void()>> observers_;
    std::deque<std::function<void()>> notifications_;
    bool notifying_ = false;
    bool stopping_ = false;
    std::deque<Script> scripts_;
    std::vector<std::pair<OnDeviceModelUseCase, OnDeviceModelGuardrails>> configurations_;
    std::shared_ptr<Records> records_ = std::make_shared<Records>();
    std::thread notifier_;
};

}  // namespace quillora::platform
