#include "platform/sim/ScriptedOnDeviceLanguageModel.h"

namespace quillora::platform {

namespace {

// Plays one script: the snapshots after their delays, then the error, if any.
class Player {
public:
    explicit Player(ScriptedOnDeviceLanguageModel::Script script) : script_(std::move(script)) {}

    bool hasNext() const { return next_ < script_.snapshots.size(); }

    static foundation::Task<std::optional<std::string>> next(std::shared_ptr<Player> player)
    {
        if (!player->hasNext()) {
            if (player->script_.error) {
                std::rethrow_exception(std::exchange(player->script_.error, nullptr));
            }
            co_return std::nullopt;
        }
        const ScriptedOnDeviceLanguageModel::Snapshot& snapshot = player->script_.snapshots[player->next_++];
        co_await foundation::sleepFor(snapshot.delay);
        co_return snapshot.text;
    }

    static foundation::Task<std::string> whole(std::shared_ptr<Player> player)
    {
        std::string text;
        while (std::optional<std::string> snapshot = co_await next(player)) {
            text = std::move(*snapshot);
        }
        co_return text;
    }

private:
    ScriptedOnDeviceLanguageModel::Script script_;
    std::size_t next_ = 0;
};

}  // namespace

class ScriptedOnDeviceLanguageModel::Stream final : public OnDeviceResponseStream {
public:
    explicit Stream(std::shared_ptr<Player> player) : player_(std::move(player)) {}
    foundation::Task<std::optional<std::string>> next() override { return Player::next(player_); }

private:
    std::shared_ptr<Player> player_;
};

class ScriptedOnDeviceLanguageModel::Session final : public OnDeviceLanguageModelSession {
public:
    Session(std::shared_ptr<Records> records, std::size_t index, Script script)
        : records_(std::move(records)), index_(index), player_(std::make_shared<Player>(std::move(script)))
    {
    }

    foundation::Task<std::string> respond(std::string prompt, OnDeviceGenerationOptions options) override
    {
        record(false, std::move(prompt), options);
        return Player::whole(player_);
    }
    std::shared_ptr<OnDeviceResponseStream> streamResponse(std::string prompt,
                                                           OnDeviceGenerationOptions options) override
    {
        record(true, std::move(prompt), options);
        return std::make_shared<Stream>(player_);
    }

private:
    void record(bool streaming, std::string prompt, OnDeviceGenerationOptions options)
    {
        std::lock_guard lock(records_->mutex);
        records_->sessions[index_].requests.push_back(
            {.streaming = streaming, .prompt = std::move(prompt), .options = options});
    }

    std::shared_ptr<Records> records_;
    std::size_t index_;
    std::shared_ptr<Player> player_;
};

ScriptedOnDeviceLanguageModel::Script ScriptedOnDeviceLanguageModel::text(std::string text, double delay)
{
    return Script{.snapshots = {{.delay = delay, .text = std::move(text)}}};
}

ScriptedOnDeviceLanguageModel::Script ScriptedOnDeviceLanguageModel::snapshots(std::vector<Snapshot> snapshots,
                                                                               std::exception_ptr errorAtEnd)
{
    return Script{.snapshots = std::move(snapshots), .error = std::move(errorAtEnd)};
}

ScriptedOnDeviceLanguageModel::Script ScriptedOnDeviceLanguageModel::failure(std::exception_ptr error, double delay)
{
    Script script{.error = std::move(error)};
    if (delay > 0) {
        // An empty snapshot carries the delay; readers skip empty snapshots.
        script.snapshots.push_back({.delay = delay, .text = ""});
    }
    return script;
}

ScriptedOnDeviceLanguageModel::ScriptedOnDeviceLanguageModel(OnDeviceModelAvailability availability)
    : availability_(std::move(availability)), notifier_([this] { runNotifications(); })
{
}

ScriptedOnDeviceLanguageModel::~ScriptedOnDeviceLanguageModel()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    notifier_.join();
}

void ScriptedOnDeviceLanguageModel::runNotifications()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !notifications_.empty(); });
        if (notifications_.empty()) {
            return;
        }
        std::function<void()> notification = std::move(notifications_.front());
        notifications_.pop_front();
        notifying_ = true;
        lock.unlock();
        notification();
        notification = nullptr;
        lock.lock();
        notifying_ = false;
        changed_.notify_all();
    }
}

void ScriptedOnDeviceLanguageModel::setAvailability(OnDeviceModelAvailability availability)
{
    {
        std::lock_guard lock(mutex_);
        if (availability == availability_) {
            return;
        }
        availability_ = std::move(availability);
        for (std::function<void()>& observer : observers_) {
            notifications_.push_back(std::move(observer));
        }
        observers_.clear();
    }
    changed_.notify_all();
}

void ScriptedOnDeviceLanguageModel::waitForNotifications()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return notifications_.empty() && !notifying_; });
}

std::size_t ScriptedOnDeviceLanguageModel::pendingObserverCount() const
{
    std::lock_guard lock(mutex_);
    return observers_.size();
}

void ScriptedOnDeviceLanguageModel::script(Script script)
{
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
}

std::vector<ScriptedOnDeviceLanguageModel::SessionRecord> ScriptedOnDeviceLanguageModel::sessions() const
{
    std::lock_guard lock(records_->mutex);
    return records_->sessions;
}

std::vector<std::pair<OnDeviceModelUseCase, OnDeviceModelGuardrails>> ScriptedOnDeviceLanguageModel::configurations()
    const
{
    std::lock_guard lock(mutex_);
    return configurations_;
}

std::shared_ptr<OnDeviceLanguageModel> ScriptedOnDeviceLanguageModel::configured(OnDeviceModelUseCase useCase,
                                                                                 OnDeviceModelGuardrails guardrails)
{
    std::lock_guard lock(mutex_);
    configurations_.emplace_back(useCase, guardrails);
    return shared_from_this();
}

OnDeviceModelAvailability ScriptedOnDeviceLanguageModel::availability()
{
    std::lock_guard lock(mutex_);
    return availability_;
}

OnDeviceModelAvailability ScriptedOnDeviceLanguageModel::observeAvailability(std::function<void()> onNextChange)
{
    std::lock_guard lock(mutex_);
    observers_.push_back(std::move(onNextChange));
    return availability_;
}

std::shared_ptr<OnDeviceLanguageModelSession> ScriptedOnDeviceLanguageModel::makeSession(std::vector<std::string> tools,
                                                                                         std::string instructions)
{
    Script script;
    {
        std::lock_guard lock(mutex_);
        if (scripts_.empty()) {
            script.error = std::make_exception_ptr(
                OnDeviceGenerationError(OnDeviceGenerationError::Kind::other, "No scripted response."));
        } else {
            script = std::move(scripts_.front());
            scripts_.pop_front();
        }
    }
    std::lock_guard lock(records_->mutex);
    records_->sessions.push_back({.tools = std::move(tools), .instructions = std::move(instructions)});
    return std::make_shared<Session>(records_, records_->sessions.size() - 1, std::move(script));
}

}  // namespace quillora::platform
