// The yardstick of the profile build: a whole process that only has llama.cpp load a model's
// vocabulary, as quillora-build-profile does before it profiles it. Timed side by side with
// that program (for example with /usr/bin/time -v), the difference is the profile's own cost.
//
//     bench_VocabularyLoadOnly MODEL.gguf
#include <llama.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODEL.gguf\n", argv[0]);
        return 2;
    }
    llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    llama_backend_init();
    llama_model_params params = llama_model_default_params();
    params.vocab_only = true;
    llama_model* model = llama_model_load_from_file(argv[1], params);
    if (model == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    std::printf("%d tokens\n", llama_vocab_n_tokens(llama_model_get_vocab(model)));
    llama_model_free(model);
    llama_backend_free();
    return 0;
}
