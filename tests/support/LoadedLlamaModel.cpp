#include "LoadedLlamaModel.h"

#include <llama.h>

#include <cstdio>
#include <stdexcept>

namespace quillora::testing {
namespace {

void errorsOnlyLog(ggml_log_level level, const char* text, void*)
{
    if (level >= GGML_LOG_LEVEL_ERROR) {
        std::fputs(text, stderr);
    }
}

}  // namespace

void LlamaModelDeleter::operator()(llama_model* model) const { llama_model_free(model); }

LlamaModelPointer loadLlamaModel(const std::filesystem::path& path, bool vocabularyOnly)
{
    static const bool initialised = [] {
        llama_log_set(errorsOnlyLog, nullptr);
        llama_backend_init();
        return true;
    }();
    (void)initialised;
    llama_model_params params = llama_model_default_params();
    params.vocab_only = vocabularyOnly;
    LlamaModelPointer model(llama_model_load_from_file(path.c_str(), params));
    if (!model) {
        throw std::runtime_error("llama.cpp could not load " + path.string());
    }
    return model;
}

}  // namespace quillora::testing
