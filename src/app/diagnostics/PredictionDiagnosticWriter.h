#pragma once

#include <filesystem>
#include <memory>

#include "app/diagnostics/PredictionDiagnosticWriting.h"
#include "foundation/SerialExecutor.h"

namespace quillora {

// The prediction log of one debug run: "Quillora/Logs/predictions.log" in the data folder,
// readable by the owner only, started afresh with a session line when the writer is made,
// then one line per record in call order. Lines are built on the caller's thread and written
// by jobs on a serial executor; a line still queued when the writer goes away is dropped.
// Nothing is reported: when the folder or the file cannot be made, every write does nothing.
class PredictionDiagnosticWriter final : public PredictionDiagnosticWriting {
public:
    // Replaces any earlier log with the session line
    // "# Quillora prediction diagnostic log — session started <UTC time>" (the wall clock's
    // time). Raw texts are included when private diagnostics are on now.
    explicit PredictionDiagnosticWriter(
        const std::filesystem::path& dataFolder,
        std::shared_ptr<foundation::SerialExecutor> queue = std::make_shared<foundation::SerialExecutor>());
    // Closes the file once no job is writing to it.
    ~PredictionDiagnosticWriter() override;
    PredictionDiagnosticWriter(const PredictionDiagnosticWriter&) = delete;
    PredictionDiagnosticWriter& operator=(const PredictionDiagnosticWriter&) = delete;

    static std::filesystem::path defaultLogURL(const std::filesystem::path& dataFolder);

    bool includesRawText() const { return includesRawText_; }
    bool hasFile() const { return fileHandle_ != nullptr; }

    void write(const PredictionDiagnosticRecord& record) override;

private:
    class LogFile;

    std::shared_ptr<foundation::SerialExecutor> queue_;
    // Shared with the queued jobs, which hold it weakly.
    std::shared_ptr<LogFile> fileHandle_;
    bool includesRawText_;
};

}  // namespace quillora
