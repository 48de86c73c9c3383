// Loads a GGUF model through llama.cpp and prints what it holds: its vocabulary, its
// special tokens and its metadata.
#include <gguf.h>
#include <llama.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "platform/InstalledServices.h"

namespace {

// The program's composition function: the platform implementations it uses. It reads the
// model through llama.cpp alone, so it installs none.
quillora::platform::InstalledServices composeInspector() { return {}; }

void quietLog(ggml_log_level level, const char* text, void*)
{
    if (level >= GGML_LOG_LEVEL_WARN) {
        std::fputs(text, stderr);
    }
}

std::string tokenText(const llama_vocab* vocab, llama_token token)
{
    if (token == LLAMA_TOKEN_NULL) {
        return "(none)";
    }
    const char* text = llama_vocab_get_text(vocab, token);
    return std::to_string(token) + " " + (text != nullptr ? text : "");
}

bool hasTensors(const char* path)
{
    gguf_init_params params{true, nullptr};
    gguf_context* context = gguf_init_from_file(path, params);
    if (context == nullptr) {
        return false;
    }
    const bool result = gguf_get_n_tensors(context) > 0;
    gguf_free(context);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODEL.gguf\n", argv[0]);
        return 2;
    }
    const char* path = argv[1];
    if (const std::optional<std::string> problem = quillora::foundation::files::fileReadProblem(path)) {
        std::fprintf(stderr, "cannot inspect: %s\n", problem->c_str());
        return 1;
    }
    const quillora::platform::InstalledServices services = composeInspector();
    llama_log_set(quietLog, nullptr);
    llama_backend_init();

    llama_model_params params = llama_model_default_params();
    params.vocab_only = !hasTensors(path);
    std::unique_ptr<llama_model, decltype(&llama_model_free)> model(llama_model_load_from_file(path, params),
                                                                    llama_model_free);
    if (!model) {
        std::fprintf(stderr, "llama.cpp could not load %s\n", path);
        llama_backend_free();
        return 1;
    }
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    static const char* const vocabularyTypes[] = {"none",    "SentencePiece", "BPE",    "WordPiece",
                                                  "Unigram", "RWKV",          "PLaMo-2"};
    const int type = static_cast<int>(llama_vocab_type(vocab));

    std::printf("file: %s\n", path);
    std::printf("llama.cpp: %s\n", llama_print_system_info());
    std::printf("weights: %s\n", params.vocab_only ? "none (vocabulary only)" : "present");
    if (!params.vocab_only) {
        char description[256];
        llama_model_desc(model.get(), description, sizeof description);
        std::printf("model: %s, %llu parameters\n", description,
                    static_cast<unsigned long long>(llama_model_n_params(model.get())));
    }
    std::printf("vocabulary: %d tokens, %s\n", llama_vocab_n_tokens(vocab),
                type >= 0 && type < 7 ? vocabularyTypes[type] : "unknown");
    std::printf("beginning of text: %s\n", tokenText(vocab, llama_vocab_bos(vocab)).c_str());
    std::printf("end of text: %s\n", tokenText(vocab, llama_vocab_eos(vocab)).c_str());
    std::printf(
        "fill-in-the-middle: prefix %s, suffix %s, middle %s\n", tokenText(vocab, llama_vocab_fim_pre(vocab)).c_str(),
        tokenText(vocab, llama_vocab_fim_suf(vocab)).c_str(), tokenText(vocab, llama_vocab_fim_mid(vocab)).c_str());

    const std::string sample = "Quillora completes the sentence you are typing.";
    std::vector<llama_token> tokens(sample.size() + 8);
    const int32_t count = llama_tokenize(vocab, sample.data(), static_cast<int32_t>(sample.size()), tokens.data(),
                                         static_cast<int32_t>(tokens.size()), false, false);
    std::printf("sample \"%s\" is %d tokens:", sample.c_str(), count);
    for (int32_t i = 0; i < count; ++i) {
        std::printf(" %d", tokens[static_cast<size_t>(i)]);
    }
    std::printf("\nmetadata (%d keys):\n", llama_model_meta_count(model.get()));
    for (int32_t i = 0; i < llama_model_meta_count(model.get()); ++i) {
        char key[256];
        char value[256];
        llama_model_meta_key_by_index(model.get(), i, key, sizeof key);
        llama_model_meta_val_str_by_index(model.get(), i, value, sizeof value);
        std::string shown;
        for (const char* c = value; *c != '\0' && shown.size() < 100; ++c) {
            shown += *c == '\n' ? std::string("\\n") : std::string(1, *c);
        }
        std::printf("  %s = %s%s\n", key, shown.c_str(), shown.size() >= 100 ? "..." : "");
    }
    model.reset();
    llama_backend_free();
    return 0;
}
