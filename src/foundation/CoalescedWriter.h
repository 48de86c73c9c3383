#pragma once

#include <functional>
#include <memory>

#include "foundation/Job.h"

namespace quillora::foundation {

// Keeps a store's file in step with its in-memory state without making the thread that
// changed the state wait for a disk. A change calls scheduleWrite(); at the end of the
// current turn of the main executor the state is captured once, however many changes the
// turn made, and the captured state is written on the writer's own background thread. Writes
// run one at a time in the order they were captured, so a later state never lands before an
// earlier one. Without an installed main executor the state is captured at once.
//
// flush() captures a change still waiting for the end of its turn and waits until every
// write has finished; the destructor flushes, so nothing scheduled is lost when its owner
// goes away. The owner destroys (or flushes) the writer before anything the write jobs use.
class CoalescedWriter {
public:
    // Takes the state to write and returns the job that writes it (run on the background
    // thread), or an empty job when there is nothing to write. Called on the main thread at
    // the end of a turn, or on the thread that calls flush(); never two at a time.
    using Capture = std::function<Job()>;

    explicit CoalescedWriter(Capture capture);
    ~CoalescedWriter();
    CoalescedWriter(const CoalescedWriter&) = delete;
    CoalescedWriter& operator=(const CoalescedWriter&) = delete;

    // Any thread. Never blocks on a write.
    void scheduleWrite();
    // Any thread but the writer's own jobs.
    void flush();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillora::foundation
