#pragma once

#include "foundation/WorkQueue.h"

namespace quillora::foundation {

// One worker thread: jobs run one at a time in submission order, so the state they share
// (the llama.cpp handles of the local model runtime) needs no lock. Tasks await its work
// with perform(); plain code submits jobs and may wait on their handles.
class SerialExecutor : public WorkQueue {
public:
    SerialExecutor() : WorkQueue(1) {}
};

}  // namespace quillora::foundation
