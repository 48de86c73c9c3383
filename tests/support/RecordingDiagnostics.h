#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/diagnostics/PredictionDiagnosticWriting.h"
#include "app/diagnostics/SuggestionDebugLogger.h"

namespace quillora::testing {

// The chunks a SuggestionDebugLogger writes, in order, one entry per write.
class RecordingDebugOutput {
public:
    // An output for the logger that appends to writes().
    SuggestionDebugLogger::Output output()
    {
        return [writes = writes_](std::string_view chunk) { writes->emplace_back(chunk); };
    }

    const std::vector<std::string>& writes() const { return *writes_; }

private:
    std::shared_ptr<std::vector<std::string>> writes_ = std::make_shared<std::vector<std::string>>();
};

// A prediction log that keeps every record handed to it, in call order.
class RecordingPredictionDiagnosticWriter final : public PredictionDiagnosticWriting {
public:
    void write(const PredictionDiagnosticRecord& record) override { records.push_back(record); }

    std::vector<PredictionDiagnosticRecord> records;
};

}  // namespace quillora::testing
