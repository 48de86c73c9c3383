#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

#include "foundation/Bytes.h"
#include "profile/ACPFTokenizerDigestValue.h"
#include "profile/SectionKind.h"

namespace quillora {

// Why a profile file could not be opened. Each case carries the values its message shows;
// two errors are equal when case and values are equal.
class ACPFOpenError : public std::runtime_error {
public:
    struct fileTooSmall {
        int64_t expected = 0;
        int64_t actual = 0;
        bool operator==(const fileTooSmall&) const = default;
    };
    struct badMagic {
        foundation::Bytes found;
        bool operator==(const badMagic&) const = default;
    };
    struct endianMismatch {
        uint16_t found = 0;
        bool operator==(const endianMismatch&) const = default;
    };
    struct unsupportedVersion {
        uint16_t found = 0;
        uint16_t supported = 0;
        bool operator==(const unsupportedVersion&) const = default;
    };
    struct sectionCountMismatch {
        int64_t found = 0;
        int64_t expected = 0;
        bool operator==(const sectionCountMismatch&) const = default;
    };
    struct sectionMisaligned {
        SectionKind kind = SectionKind::tokenTable;
        uint64_t offset = 0;
        int64_t alignment = 0;
        bool operator==(const sectionMisaligned&) const = default;
    };
    struct sectionOutOfBounds {
        SectionKind kind = SectionKind::tokenTable;
        uint64_t offset = 0;
        uint64_t length = 0;
        int64_t fileSize = 0;
        bool operator==(const sectionOutOfBounds&) const = default;
    };
    struct headerSizeMismatch {
        uint32_t declared = 0;
        uint32_t computed = 0;
        bool operator==(const headerSizeMismatch&) const = default;
    };
    struct modelFamilyMismatch {
        std::string expected;
        std::string found;
        bool operator==(const modelFamilyMismatch&) const = default;
    };
    struct vocabSizeMismatch {
        int64_t expected = 0;
        int64_t found = 0;
        bool operator==(const vocabSizeMismatch&) const = default;
    };
    struct tokenizerDigestMismatch {
        ACPFTokenizerDigestValue expected;
        ACPFTokenizerDigestValue found;
        bool operator==(const tokenizerDigestMismatch&) const = default;
    };
    struct malformedSectionPayload {
        SectionKind kind = SectionKind::tokenTable;
        std::string message;
        bool operator==(const malformedSectionPayload&) const = default;
    };

    using Case = std::variant<fileTooSmall, badMagic, endianMismatch, unsupportedVersion, sectionCountMismatch,
                              sectionMisaligned, sectionOutOfBounds, headerSizeMismatch, modelFamilyMismatch,
                              vocabSizeMismatch, tokenizerDigestMismatch, malformedSectionPayload>;

    explicit ACPFOpenError(Case errorCase);

    const Case& errorCase() const { return case_; }
    std::string message() const { return what(); }

    bool operator==(const ACPFOpenError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

}  // namespace quillora
