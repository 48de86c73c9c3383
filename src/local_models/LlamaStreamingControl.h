#pragma once

#include <mutex>

namespace quillora {

// The stop flag of one streaming generation, shared by the producer of partial texts on the
// runtime's executor and their consumer on the main thread. The flag only goes from false to
// true.
class LlamaStreamingControl {
public:
    // The consumer asks the runtime to stop at its next partial text.
    void requestStop()
    {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
    }
    bool stopRequested() const
    {
        std::lock_guard guard(lock_);
        return stopRequested_;
    }

private:
    mutable std::mutex lock_;
    bool stopRequested_ = false;
};

}  // namespace quillora
