#include "app/diagnostics/PredictionDiagnosticWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/Files.h"
#include "foundation/WallTime.h"

namespace quillora {

// The open log file; closed when the last holder lets go.
class PredictionDiagnosticWriter::LogFile {
public:
    // A new, empty file at `path` in place of any earlier one, readable and writable by the
    // owner only whatever the earlier file allowed (a link there is replaced, not followed).
    // None when it cannot be made.
    static std::shared_ptr<LogFile> create(const std::filesystem::path& path)
    {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            return nullptr;
        }
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (descriptor < 0) {
            return nullptr;
        }
        std::FILE* file = ::fdopen(descriptor, "w");
        if (file == nullptr) {
            ::close(descriptor);
            return nullptr;
        }
        return std::make_shared<LogFile>(file);
    }

    explicit LogFile(std::FILE* file) : file_(file) {}
    ~LogFile() { std::fclose(file_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Appends at the current position; a failed write is not reported, as the log reports nothing.
    void writeLine(const std::string& line) const
    {
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }

private:
    std::FILE* const file_;
};

PredictionDiagnosticWriter::PredictionDiagnosticWriter(const std::filesystem::path& dataFolder,
                                                       std::shared_ptr<foundation::SerialExecutor> queue)
    : queue_(std::move(queue)), includesRawText_(DiagnosticRedactor::isPrivateDiagnosticsEnabled())
{
    const std::filesystem::path url = defaultLogURL(dataFolder);
    try {
        foundation::files::createDirectories(url.parent_path());
    } catch (const std::exception&) {
        return;
    }
    fileHandle_ = LogFile::create(url);
    if (fileHandle_) {
        fileHandle_->writeLine("# Quillora prediction diagnostic log \u2014 session started " +
                               foundation::iso8601String(foundation::WallTime::now()));
    }
}

PredictionDiagnosticWriter::~PredictionDiagnosticWriter() = default;

std::filesystem::path PredictionDiagnosticWriter::defaultLogURL(const std::filesystem::path& dataFolder)
{
    return dataFolder / "Quillora" / "Logs" / "predictions.log";
}

void PredictionDiagnosticWriter::write(const PredictionDiagnosticRecord& record)
{
    if (!fileHandle_) {
        return;
    }
    queue_->submit([file = std::weak_ptr<const LogFile>(fileHandle_), line = record.logLine(includesRawText_)] {
        if (const auto open = file.lock()) {
            open->writeLine(line);
        }
    });
}

}  // namespace quillora
