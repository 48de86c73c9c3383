#pragma once

#include "personalization/WritingHistorySample.h"

namespace quillora {

// Where the writing history recorder hands finished samples. Main thread only.
class WritingHistoryStoring {
public:
    virtual ~WritingHistoryStoring() = default;

    // Whether texts are recorded at all.
    virtual bool isEnabled() const = 0;
    // Keeps the sample when the store accepts it; never fails.
    virtual void record(const WritingHistorySample& sample) = 0;
};

}  // namespace quillora
