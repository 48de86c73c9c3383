#include "app/diagnostics/PredictionDiagnosticRecord.h"

#include <algorithm>

#include "foundation/WallTime.h"
#include "text/SecretRedaction.h"

namespace quillora {

namespace {

std::string_view outcomeName(PredictionDiagnosticRecord::Outcome::Kind kind)
{
    switch (kind) {
    case PredictionDiagnosticRecord::Outcome::Kind::suppressed: return "suppressed";
    case PredictionDiagnosticRecord::Outcome::Kind::noCandidate: return "no-candidate";
    case PredictionDiagnosticRecord::Outcome::Kind::shown: return "shown";
    }
    return "";
}

std::string milliseconds(const std::optional<int64_t>& value)
{
    return value ? std::to_string(*value) + "ms" : std::string("n/a");
}

// A raw text inside double quotes: secrets replaced (the log is a plain file), then
// backslashes, quotes and line ends escaped so that the quoted field can be read back.
std::string quotedRawText(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : redactingSecrets(text, "<redacted>")) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string PredictionDiagnosticRecord::logLine(bool includesRawText) const
{
    std::string line = "ts=" + foundation::iso8601String(timestamp) + " engine=" + engineLabel + " outcome=";
    line += outcomeName(outcome.kind());
    if (outcome.kind() != Outcome::Kind::shown) {
        std::string text = outcome.text();
        std::replace(text.begin(), text.end(), ' ', '-');
        line += (outcome.kind() == Outcome::Kind::suppressed ? " reason=" : " detail=") + text;
    }
    line += " gen=" + milliseconds(generationMilliseconds) + " build=" + milliseconds(requestBuildMilliseconds);
    if (includesRawText && rawContextTail) {
        line += " context-tail=" + quotedRawText(*rawContextTail);
    } else {
        line += " context-tail-len=" + std::to_string(contextTailLength) +
                " context-tail-hash=" + std::to_string(contextTailHash);
    }
    if (includesRawText && rawCandidateText && !rawCandidateText->empty()) {
        line += " candidate=" + quotedRawText(*rawCandidateText);
    }
    if (includesRawText && rawShownText && !rawShownText->empty()) {
        line += " shown=" + quotedRawText(*rawShownText);
    }
    return line;
}

uint64_t fnv1a64Hash(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace quillora
