#include "coordination/ContextBuffer.h"

#include "foundation/MainExecutor.h"

namespace quillora {

FocusedInputContext ContextBuffer::update(const FocusedInputSnapshot& snapshot)
{
    foundation::assertMainThread();
    std::string signature = snapshot.identityKey();
    const bool unchanged = lastProcessIdentifier_ == snapshot.processIdentifier &&
                           lastFocusChangeSequence_ == snapshot.focusChangeSequence && lastSignature_ == signature;
    if (!unchanged) {
        ++nextGeneration_;
    }
    lastProcessIdentifier_ = snapshot.processIdentifier;
    lastFocusChangeSequence_ = snapshot.focusChangeSequence;
    lastSignature_ = std::move(signature);
    currentContext_ = FocusedInputContext::fromSnapshot(snapshot, nextGeneration_);
    return *currentContext_;
}

void ContextBuffer::reset()
{
    foundation::assertMainThread();
    currentContext_.reset();
    lastSignature_.reset();
    lastProcessIdentifier_.reset();
    lastFocusChangeSequence_.reset();
    ++nextGeneration_;
}

}  // namespace quillora
