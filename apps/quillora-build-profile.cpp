// Builds the autocomplete profile of a GGUF model: reads the model's vocabulary through
// llama.cpp, classifies every token, writes the profile file beside the model and checks it.
// With --dry-run the profile is built and checked in memory and nothing is written.
#include <llama.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/Files.h"
#include "foundation/WallTime.h"
#include "local_models/LlamaVocabIntrospector.h"
#include "profile/ACPFModelFamily.h"
#include "profile/ACPFProfileLocation.h"
#include "profile/BuildProfile.h"

namespace {

using namespace quillora;

void errorsOnlyLog(ggml_log_level level, const char* text, void*)
{
    if (level >= GGML_LOG_LEVEL_ERROR) {
        std::fputs(text, stderr);
    }
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

// Builds under a temporary name beside the profile and moves the result into place only
// once it has passed its checks, so a failed build never replaces a good profile.
BuildSummary buildBeside(const std::filesystem::path& modelPath, const LlamaVocabIntrospector& vocabulary,
                         const std::string& family, bool dryRun, ConsoleReporter& reporter)
{
    const foundation::WallTime now = foundation::WallTime::now();
    if (dryRun) {
        return BuildProfile::build(vocabulary, family, std::nullopt, reporter, now, hostName());
    }
    const std::filesystem::path profileURL = ACPFProfileLocation::profileURL(modelPath);
    ACPFProfileLocation::removeStaleBuildingFiles(profileURL);
    const std::filesystem::path buildingURL = ACPFProfileLocation::buildingURL(profileURL);
    try {
        BuildSummary summary = BuildProfile::build(vocabulary, family, buildingURL, reporter, now, hostName());
        std::filesystem::rename(buildingURL, profileURL);
        reporter.report("moved into place at " + profileURL.string());
        return summary;
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(buildingURL, ignored);
        throw;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool dryRun = argc == 3 && std::string_view(argv[1]) == "--dry-run";
    if (argc != 2 && !dryRun) {
        std::fprintf(stderr, "usage: %s [--dry-run] MODEL.gguf\n", argv[0]);
        return 2;
    }
    const std::filesystem::path modelPath = argv[argc - 1];
    if (const std::optional<std::string> problem = foundation::files::fileReadProblem(modelPath)) {
        std::fprintf(stderr, "cannot build a profile: %s\n", problem->c_str());
        return 1;
    }
    llama_log_set(errorsOnlyLog, nullptr);
    llama_backend_init();

    llama_model_params params = llama_model_default_params();
    params.vocab_only = true;  // the profile needs the vocabulary only
    std::unique_ptr<llama_model, decltype(&llama_model_free)> model(
        llama_model_load_from_file(modelPath.c_str(), params), llama_model_free);
    if (!model) {
        std::fprintf(stderr, "llama.cpp could not load %s\n", modelPath.c_str());
        llama_backend_free();
        return 1;
    }
    int status = 0;
    try {
        const LlamaVocabIntrospector vocabulary(model.get());
        const std::string fileName = modelPath.filename().string();
        const std::string family = ACPFModelFamily::family(fileName, vocabulary.vocabSize())
                                       .value_or(ACPFModelFamily::fallbackFamily(fileName, vocabulary.vocabSize()));
        ConsoleReporter reporter(false);
        const BuildSummary summary = buildBeside(modelPath, vocabulary, family, dryRun, reporter);
        std::cout << summary.toJson().dump(2) << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "profile build failed: " << error.what() << std::endl;
        status = 1;
    }
    model.reset();
    llama_backend_free();
    return status;
}
