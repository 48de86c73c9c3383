#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quillora::platform {

namespace detail {

// Shared by the copies of one ResumeData; removes the partial file unless a task took it.
struct ResumeDataRecord {
    ResumeDataRecord(std::string url, std::filesystem::path partialFile, std::uint64_t length, std::string validator);
    ~ResumeDataRecord();
    ResumeDataRecord(const ResumeDataRecord&) = delete;
    ResumeDataRecord& operator=(const ResumeDataRecord&) = delete;

    const std::string url;
    const std::filesystem::path partialFile;
    const std::uint64_t length;
    const std::string validator;
    std::atomic<bool> taken{false};
};

}  // namespace detail

// What an interrupted download needs to go on where it stopped: the URL that answered last,
// the partial file holding the bytes received so far, its length, and the server's validator
// of the file (its ETag, else its Last-Modified date), with which the server confirms that the
// file has not changed. Callers treat it as opaque and hand it back to a download task.
//
// Copies share one partial file. A task resumed from the data takes the file over; when the
// last copy of data that no task took is dropped, the file is removed. The data lives in
// memory only: nothing of it survives the process. An empty value stands for no data.
class ResumeData {
public:
    ResumeData() = default;
    // Made by the HTTP client, which hands the partial file over to the new value.
    ResumeData(std::string url, std::filesystem::path partialFile, std::uint64_t length, std::string validator)
        : record_(std::make_shared<detail::ResumeDataRecord>(std::move(url), std::move(partialFile), length,
                                                             std::move(validator)))
    {
    }

    bool empty() const { return record_ == nullptr; }

    // Preconditions: not empty.
    const std::string& url() const { return record_->url; }
    const std::filesystem::path& partialFile() const { return record_->partialFile; }
    std::uint64_t length() const { return record_->length; }
    const std::string& validator() const { return record_->validator; }

    // Takes the partial file over for a resumed transfer: true for the first taker, which then
    // owns the file; false for any later one, and for empty data. Any thread.
    bool takePartialFile() const { return record_ && !record_->taken.exchange(true); }

    // Copies of one value are equal; data made separately is not.
    bool operator==(const ResumeData&) const = default;

private:
    std::shared_ptr<detail::ResumeDataRecord> record_;
};

}  // namespace quillora::platform
