#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/WallTime.h"

namespace quillora {

// One suggestion outcome as the prediction diagnostic log records it. The typed context is
// described by its length and a hash of its tail; the raw texts are written only with
// private diagnostics on.
struct PredictionDiagnosticRecord {
    // What became of the result: suppressed with a reason, no candidate with a detail, or shown.
    class Outcome {
    public:
        enum class Kind {
            suppressed,
            noCandidate,
            shown,
        };

        static Outcome suppressed(std::string reason) { return {Kind::suppressed, std::move(reason)}; }
        static Outcome noCandidate(std::string detail) { return {Kind::noCandidate, std::move(detail)}; }
        static Outcome shown() { return {Kind::shown, {}}; }

        Kind kind() const { return kind_; }
        // The reason of a suppression or the detail of a missing candidate; empty when shown.
        const std::string& text() const { return text_; }

        bool operator==(const Outcome&) const = default;

    private:
        Outcome(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

        Kind kind_;
        std::string text_;
    };

    foundation::WallTime timestamp;
    // The raw name of the engine kind, such as "llamaOpenSource".
    std::string engineLabel;
    Outcome outcome = Outcome::shown();
    std::optional<int64_t> generationMilliseconds;
    std::optional<int64_t> requestBuildMilliseconds;
    // Unicode scalars of the whole context text whose tail is described.
    int64_t contextTailLength = 0;
    // fnv1a64Hash of the context tail (the last 80 characters of the context text).
    uint64_t contextTailHash = 0;
    std::optional<std::string> rawContextTail;
    std::optional<std::string> rawCandidateText;
    std::optional<std::string> rawShownText;

    bool operator==(const PredictionDiagnosticRecord&) const = default;

    // The record's log line, without its line feed:
    // "ts=<UTC time> engine=<label> outcome=<outcome> gen=<n>ms build=<n>ms" followed by the
    // context (its raw tail in quotes with raw text included and a tail present, else
    // "context-tail-len=<n> context-tail-hash=<hash>") and, with raw text included, the
    // non-empty candidate and shown texts in quotes. Raw texts lose their secrets first.
    std::string logLine(bool includesRawText) const;
};

// 64-bit FNV-1a over the text's UTF-8 bytes; an empty text gives the offset basis.
uint64_t fnv1a64Hash(std::string_view text);

}  // namespace quillora
