#include "local_models/BundledRuntimeLocator.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "local_models/BundledRuntimeLocatorError.h"
#include "local_models/DownloadableRuntimeModel.h"
#include "local_models/ModelFileValidator.h"
#include "platform/Locale.h"

namespace quillora {

namespace {

namespace fs = std::filesystem;
namespace text = foundation::text;

// Expected sizes by file name (alternate names included) of the catalogue models; a later
// entry wins for a name listed twice.
const std::map<std::string, int64_t>& catalogueSizes()
{
    static const std::map<std::string, int64_t> sizes = [] {
        std::map<std::string, int64_t> result;
        for (const DownloadableRuntimeModel& model : DownloadableRuntimeModel::catalog()) {
            if (!model.expectedSizeBytes) {
                continue;
            }
            result[model.filename] = *model.expectedSizeBytes;
            for (const std::string& alternate : model.alternateFilenames) {
                result[alternate] = *model.expectedSizeBytes;
            }
        }
        return result;
    }();
    return sizes;
}

bool hasGGUFExtension(const fs::path& path) { return text::lowercased(path.extension().string()) == ".gguf"; }

void checkModelFile(const fs::path& url)
{
    ModelFileValidator::validateGGUFHeader(url);
    const auto& sizes = catalogueSizes();
    if (const auto size = sizes.find(url.filename().string()); size != sizes.end()) {
        (void)ModelFileValidator::validateSize(url, size->second);
    }
}

void reportIgnoredModel(const std::string& filename, const ModelFileValidator::ValidationError& error)
{
    if (!foundation::isDebugLogEnabled()) {
        return;
    }
    std::cout << "Ignoring invalid local model " << DiagnosticRedactor::redactModelFileName(filename) << ": "
              << DiagnosticRedactor::redact(error.message()) << std::endl;
}

std::vector<RuntimeModelOption> ordered(std::vector<RuntimeModelOption> options,
                                        const std::vector<std::string>& preferredModelNames)
{
    std::vector<RuntimeModelOption> result;
    for (const std::string& name : preferredModelNames) {
        const auto option = std::ranges::find(options, name, &RuntimeModelOption::filename);
        if (option != options.end()) {
            result.push_back(std::move(*option));
            options.erase(option);
        }
    }
    const std::string locale = platform::Locale::current().identifier();
    std::ranges::stable_sort(options, [&](const RuntimeModelOption& a, const RuntimeModelOption& b) {
        return text::localizedCaseInsensitiveCompare(a.filename, b.filename, locale) < 0;
    });
    std::ranges::move(options, std::back_inserter(result));
    return result;
}

}  // namespace

fs::path BundledRuntimeLocator::applicationSupportRuntimeDirectory(const platform::ApplicationBundle& bundle)
{
    return foundation::files::dataDirectory() / bundle.name().value_or("Quillora") / "LlamaRuntime";
}

std::vector<BundledRuntimeLocator::RuntimeCandidate> BundledRuntimeLocator::runtimeCandidates(
    const LlamaRuntimeConfiguration& configuration) const
{
    const auto& configured = configuration.runtimeDirectoryPath;
    const fs::path directory = configured && !configured->empty() ? fs::path(*configured)
                                                                  : applicationSupportRuntimeDirectory(bundle);
    return {{directory, directory}};
}

std::vector<RuntimeModelOption> BundledRuntimeLocator::discoverModels(
    const RuntimeCandidate& candidate, const std::vector<std::string>& preferredModelNames)
{
    std::error_code ignored;
    if (!fs::is_directory(candidate.runtimeDirectoryURL, ignored)) {
        throw BundledRuntimeLocatorError::runtimeDirectoryMissing(candidate.runtimeDirectoryURL.string());
    }
    if (!fs::is_directory(candidate.modelDirectoryURL, ignored)) {
        throw BundledRuntimeLocatorError::modelMissing(candidate.modelDirectoryURL.string());
    }
    std::vector<RuntimeModelOption> options;
    for (const fs::directory_entry& entry : fs::directory_iterator(candidate.modelDirectoryURL)) {
        const fs::path& url = entry.path();
        const std::string filename = url.filename().string();
        if (filename.starts_with('.') || !hasGGUFExtension(url)) {
            continue;
        }
        try {
            checkModelFile(url);
        } catch (const ModelFileValidator::ValidationError& error) {
            reportIgnoredModel(filename, error);
            continue;
        }
        options.push_back({filename, url});
    }
    if (options.empty()) {
        throw BundledRuntimeLocatorError::modelMissing(candidate.modelDirectoryURL.string());
    }
    return ordered(std::move(options), preferredModelNames);
}

std::vector<RuntimeModelOption> BundledRuntimeLocator::installedModels(
    const LlamaRuntimeConfiguration& configuration) const
{
    for (const RuntimeCandidate& candidate : runtimeCandidates(configuration)) {
        try {
            if (auto options = discoverModels(candidate, configuration.preferredModelNames); !options.empty()) {
                return options;
            }
        } catch (const std::exception&) {
            // An unusable candidate offers no models.
        }
    }
    return {};
}

ResolvedLlamaRuntime BundledRuntimeLocator::resolve(const LlamaRuntimeConfiguration& configuration,
                                                    const std::optional<std::string>& selectedModelFilename) const
{
    std::exception_ptr lastError;
    // runtimeCandidates never gives an empty list, so lastError is set when the loop ends.
    for (const RuntimeCandidate& candidate : runtimeCandidates(configuration)) {
        std::vector<RuntimeModelOption> options;
        try {
            options = discoverModels(candidate, configuration.preferredModelNames);
        } catch (const std::exception&) {
            lastError = std::current_exception();
            continue;
        }
        auto chosen = options.begin();
        if (selectedModelFilename) {
            chosen = std::ranges::find(options, *selectedModelFilename, &RuntimeModelOption::filename);
            if (chosen == options.end()) {
                lastError =
                    std::make_exception_ptr(BundledRuntimeLocatorError::namedModelMissing(*selectedModelFilename));
                continue;
            }
        }
        return {candidate.runtimeDirectoryURL, chosen->url, fs::path(chosen->filename).stem().string()};
    }
    std::rethrow_exception(lastError);
}

}  // namespace quillora
