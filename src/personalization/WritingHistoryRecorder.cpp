#include "personalization/WritingHistoryRecorder.h"

#include "foundation/Text.h"
#include "foundation/WallTime.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

namespace text = foundation::text;

bool WritingHistoryRecorder::defaultTrainingAllowed(const FocusedInputContext& context)
{
    return !context.isSecure && CompletionCompatibilityPolicy::resolve(context).allowsTrainingCollection;
}

std::shared_ptr<WritingHistoryRecorder> WritingHistoryRecorder::create(foundation::Publisher<FocusSnapshot> snapshots,
                                                                       WritingHistoryStoring& store,
                                                                       TrainingPredicate trainingAllowed,
                                                                       size_t minimumCharacters,
                                                                       double idleCommitInterval)
{
    return std::shared_ptr<WritingHistoryRecorder>(new WritingHistoryRecorder(
        std::move(snapshots), store, std::move(trainingAllowed), minimumCharacters, idleCommitInterval));
}

WritingHistoryRecorder::WritingHistoryRecorder(foundation::Publisher<FocusSnapshot> snapshots,
                                               WritingHistoryStoring& store, TrainingPredicate trainingAllowed,
                                               size_t minimumCharacters, double idleCommitInterval)
    : snapshots_(std::move(snapshots)), store_(store), trainingAllowed_(std::move(trainingAllowed)),
      minimumCharacters_(minimumCharacters), idleCommitInterval_(idleCommitInterval)
{
}

WritingHistoryRecorder::~WritingHistoryRecorder()
{
    if (idleTimer_) {
        idleTimer_->cancel();
    }
}

void WritingHistoryRecorder::start()
{
    foundation::assertMainThread();
    if (subscription_) {
        return;
    }
    std::weak_ptr<WritingHistoryRecorder> weak = weak_from_this();
    subscription_ = snapshots_.sink([weak](const FocusSnapshot& snapshot) {
        foundation::MainExecutor::current().post([weak, snapshot] {
            if (const auto self = weak.lock()) {
                self->handleSnapshot(snapshot);
            }
        });
    });
}

std::string WritingHistoryRecorder::fieldIdentity(const FocusedInputContext& context)
{
    constexpr std::string_view separator = "\x1E";
    std::string identity = context.bundleIdentifier;
    for (const std::string& part : {context.role, context.subrole.value_or(""), context.elementIdentifier,
                                    context.webContext ? context.webContext->domain : std::string()}) {
        identity.append(separator).append(part);
    }
    return identity;
}

void WritingHistoryRecorder::handleSnapshot(const FocusSnapshot& snapshot)
{
    foundation::assertMainThread();
    if (!store_.isEnabled()) {
        forgetPendingSample();
        return;
    }
    if (!snapshot.context) {
        commitPendingSample();
        return;
    }
    const FocusedInputContext context = FocusedInputContext::fromSnapshot(*snapshot.context, 0);
    if (context.isSecure || !trainingAllowed_(context)) {
        commitPendingSample();
        return;
    }
    std::string fieldText = text::trim(context.precedingText + context.trailingText);
    if (text::characterCount(fieldText) >= minimumCharacters_) {
        std::string identity = fieldIdentity(context);
        if (pendingIdentity_ && *pendingIdentity_ != identity) {
            commitPendingSample();
        }
        pendingIdentity_ = std::move(identity);
        pendingSample_ = WritingHistorySample{
            std::move(fieldText),
            context.bundleIdentifier.empty() ? std::nullopt : std::optional(context.bundleIdentifier),
            foundation::WallTime::now()};
    }
    scheduleIdleCommit();
}

void WritingHistoryRecorder::forgetPendingSample()
{
    if (idleTimer_) {
        idleTimer_->cancel();
        idleTimer_.reset();
    }
    pendingIdentity_.reset();
    pendingSample_.reset();
}

void WritingHistoryRecorder::commitPendingSample()
{
    std::optional<WritingHistorySample> sample = std::move(pendingSample_);
    forgetPendingSample();
    if (sample) {
        store_.record(*sample);
    }
}

void WritingHistoryRecorder::scheduleIdleCommit()
{
    if (idleTimer_) {
        idleTimer_->cancel();
    }
    std::weak_ptr<WritingHistoryRecorder> weak = weak_from_this();
    idleTimer_ = foundation::MainExecutor::current().runAfter(idleCommitInterval_, [weak] {
        if (const auto self = weak.lock()) {
            self->commitPendingSample();
        }
    });
}

}  // namespace quillora
