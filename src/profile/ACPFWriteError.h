#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

namespace quillora {

// Why the profile writer refused its input. Two errors are equal when case and values are.
class ACPFWriteError : public std::runtime_error {
public:
    struct wrongRecordCount {
        int64_t expected = 0;
        int64_t actual = 0;
        bool operator==(const wrongRecordCount&) const = default;
    };
    // An id outside 0 to vocabSize - 1, or one given twice.
    struct recordOutOfRange {
        int32_t tokenID = 0;
        int64_t vocabSize = 0;
        bool operator==(const recordOutOfRange&) const = default;
    };
    struct tokenBytesTooLong {
        int32_t tokenID = 0;
        int64_t length = 0;
        int64_t max = 0;
        bool operator==(const tokenBytesTooLong&) const = default;
    };
    struct familyStringTooLong {
        int64_t length = 0;
        int64_t max = 0;
        bool operator==(const familyStringTooLong&) const = default;
    };

    using Case = std::variant<wrongRecordCount, recordOutOfRange, tokenBytesTooLong, familyStringTooLong>;

    explicit ACPFWriteError(Case errorCase);

    const Case& errorCase() const { return case_; }
    std::string message() const { return what(); }

    bool operator==(const ACPFWriteError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace quillora
