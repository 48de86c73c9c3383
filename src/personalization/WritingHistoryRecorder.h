#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/FocusSnapshot.h"
#include "core/FocusedInputContext.h"
#include "foundation/MainExecutor.h"
#include "foundation/Publisher.h"
#include "foundation/Subscription.h"
#include "personalization/WritingHistoryStoring.h"

namespace quillora {

// Turns what the user types into fields of other applications into writing history samples.
// The latest text of the field being edited is held as one pending sample and handed to the
// store when the user pauses for `idleCommitInterval`, moves to another field with enough
// text, or leaves for no field or a field that may not be recorded. Nothing is recorded from
// secure fields, fields whose policy forbids collecting text, or while the history is off.
//
// Main thread only. Made with create(): its callbacks hold it weakly.
class WritingHistoryRecorder : public std::enable_shared_from_this<WritingHistoryRecorder> {
public:
    using TrainingPredicate = std::function<bool(const FocusedInputContext&)>;

    // False for secure fields, else the field's compatibility policy's training flag.
    static bool defaultTrainingAllowed(const FocusedInputContext& context);

    // `store` must outlive the recorder. Does not subscribe yet (see start()).
    static std::shared_ptr<WritingHistoryRecorder> create(foundation::Publisher<FocusSnapshot> snapshots,
                                                          WritingHistoryStoring& store,
                                                          TrainingPredicate trainingAllowed = defaultTrainingAllowed,
                                                          size_t minimumCharacters = 20,
                                                          double idleCommitInterval = 4.0);
    ~WritingHistoryRecorder();
    WritingHistoryRecorder(const WritingHistoryRecorder&) = delete;
    WritingHistoryRecorder& operator=(const WritingHistoryRecorder&) = delete;

    // Subscribes to the snapshots; each one is handled in a later main-thread job. A second
    // call does nothing.
    void start();
    void handleSnapshot(const FocusSnapshot& snapshot);

    // The field's bundle identifier, role, subrole, element identifier and web domain (absent
    // ones empty) joined with U+001E; stable across focus changes and relaunches.
    static std::string fieldIdentity(const FocusedInputContext& context);

    const std::optional<WritingHistorySample>& pendingSample() const { return pendingSample_; }

private:
    WritingHistoryRecorder(foundation::Publisher<FocusSnapshot> snapshots, WritingHistoryStoring& store,
                           TrainingPredicate trainingAllowed, size_t minimumCharacters, double idleCommitInterval);

    void commitPendingSample();
    void scheduleIdleCommit();
    void forgetPendingSample();

    foundation::Publisher<FocusSnapshot> snapshots_;
    WritingHistoryStoring& store_;
    TrainingPredicate trainingAllowed_;
    size_t minimumCharacters_;
    double idleCommitInterval_;
    std::optional<foundation::Subscription> subscription_;
    std::optional<std::string> pendingIdentity_;
    std::optional<WritingHistorySample> pendingSample_;
    std::optional<foundation::TimerHandle> idleTimer_;
};

}  // namespace quillora
