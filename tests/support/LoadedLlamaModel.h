#pragma once

#include <filesystem>
#include <memory>

struct llama_model;

namespace quillora::testing {

struct LlamaModelDeleter {
    void operator()(llama_model* model) const;
};
using LlamaModelPointer = std::unique_ptr<llama_model, LlamaModelDeleter>;

// Loads a GGUF file through llama.cpp: its vocabulary only, or the whole model. Initialises
// the backend and silences llama.cpp's log below errors the first time. Throws
// std::runtime_error when llama.cpp cannot load the file.
LlamaModelPointer loadLlamaModel(const std::filesystem::path& path, bool vocabularyOnly = true);

}  // namespace quillora::testing
