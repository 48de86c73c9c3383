#include "local_models/ModelDownloadState.h"

#include "app/diagnostics/DiagnosticRedactor.h"

#include <cmath>

namespace quillora {

std::string ModelDownloadState::displayText() const
{
    struct Visitor {
        std::string operator()(const Downloading& downloading) const
        {
            if (!downloading.progress) {
                return "Downloading";
            }
            // std::llround rounds halves away from zero.
            return "Downloading " + std::to_string(std::llround(*downloading.progress * 100)) + "%";
        }
        std::string operator()(const Failed& failed) const { return DiagnosticRedactor::redact(failed.message); }
        std::string operator()(const Idle&) const { return "Not installed"; }
        std::string operator()(const Downloaded&) const { return "Installed"; }
    };
    return std::visit(Visitor{}, case_);
}

}  // namespace quillora
