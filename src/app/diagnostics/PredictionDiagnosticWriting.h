#pragma once

#include "app/diagnostics/PredictionDiagnosticRecord.h"

namespace quillora {

// Where the suggestion coordinator sends one record per suggestion outcome.
// PredictionDiagnosticWriter is the implementation; tests record the calls instead.
class PredictionDiagnosticWriting {
public:
    virtual ~PredictionDiagnosticWriting() = default;

    // Called on the main thread; returns at once.
    virtual void write(const PredictionDiagnosticRecord& record) = 0;
};

}  // namespace quillora
