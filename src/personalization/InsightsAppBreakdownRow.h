#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// One application of the statistics breakdown, identified by its bundle identifier.
struct InsightsAppBreakdownRow {
    std::string id{};
    std::string displayName{};
    // The application's amount of the chosen metric.
    int64_t value = 0;
    // Its share of all rows' values in whole percent (the shares need not add up to 100).
    int64_t percent = 0;

    bool operator==(const InsightsAppBreakdownRow&) const = default;
};

}  // namespace quillora
