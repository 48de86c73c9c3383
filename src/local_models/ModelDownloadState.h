#pragma once

#include <optional>
#include <string>
#include <variant>

namespace quillora {

// What the catalogue shows of one model: a transfer under way, a failure, nothing on disk, or
// a checked file on disk.
class ModelDownloadState {
public:
    struct Downloading {
        // Bytes written over bytes expected, not clamped; none while the total is unknown.
        std::optional<double> progress;
        bool operator==(const Downloading&) const = default;
    };
    struct Failed {
        // Already passed through the diagnostic redactor.
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Downloaded {
        bool operator==(const Downloaded&) const = default;
    };
    using Case = std::variant<Downloading, Failed, Idle, Downloaded>;

    ModelDownloadState(Case stateCase = Idle{}) : case_(std::move(stateCase)) {}

    static ModelDownloadState downloading(std::optional<double> progress)
    {
        return ModelDownloadState(Downloading{progress});
    }
    static ModelDownloadState failed(std::string message) { return ModelDownloadState(Failed{std::move(message)}); }
    static ModelDownloadState idle() { return ModelDownloadState(Idle{}); }
    static ModelDownloadState downloaded() { return ModelDownloadState(Downloaded{}); }

    const Case& stateCase() const { return case_; }
    bool isDownloading() const { return std::holds_alternative<Downloading>(case_); }

    // The row text of the model catalogue.
    std::string displayText() const;

    bool operator==(const ModelDownloadState&) const = default;

private:
    Case case_;
};

}  // namespace quillora
