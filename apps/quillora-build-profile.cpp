// Builds the autocomplete profile of a GGUF model: reads the model's vocabulary through
// llama.cpp, classifies every token, writes the profile file beside the model and checks it
// (under a building name first, so that a failed build never replaces a good profile).
// With --dry-run the profile is built and checked in memory and nothing is written.
#include <llama.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Files.h"
#include "foundation/ProcessInfo.h"
#include "foundation/WallTime.h"
#include "local_models/LlamaVocabIntrospector.h"
#include "platform/InstalledServices.h"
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

// The program's composition function: the platform implementations it uses. Building a
// profile reads the model and writes files and reaches no platform service, so it installs
// none; a service reached by mistake then fails at once, naming itself.
platform::InstalledServices composeProfileBuilder() { return {}; }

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
    const platform::InstalledServices services = composeProfileBuilder();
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
        const std::string family =
            ACPFModelFamily::resolvedFamily(modelPath.filename().string(), vocabulary.vocabSize());
        ConsoleReporter reporter(false);
        const foundation::WallTime now = foundation::WallTime::now();
        BuildSummary summary;
        if (dryRun) {
            summary = BuildProfile::build(vocabulary, family, std::nullopt, reporter, now,
                                          foundation::ProcessInfo::hostName());
        } else {
            summary = BuildProfile::buildBesideModel(vocabulary, family, modelPath, reporter, now);
            reporter.report("moved into place at " + ACPFProfileLocation::profileURL(modelPath).string());
        }
        std::cout << summary.toJson().dump(2) << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "profile build failed: " << error.what() << std::endl;
        status = 1;
    }
    model.reset();
    llama_backend_free();
    return status;
}
