#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TestModelBuilder.h"

struct llama_vocab;

namespace quillora::testing {

// How often each token is followed by each other token.
using TokenBigramCounts = std::map<int32_t, std::map<int32_t, int64_t>>;

// The token bigrams of sentences in a vocabulary. The sentences are joined by single spaces
// and tokenized as one text, so that every word takes the form it has inside running text.
TokenBigramCounts countTokenBigrams(const llama_vocab* vocabulary, const std::vector<std::string>& sentences);

// Each counted token with all of its observed successors, scored `baseScore` plus the
// natural log of the successor's share of the token's bigrams: positive for any share above
// e^-baseScore, and ordered as the counts are.
TokenTransitionTable transitionTableOf(const TokenBigramCounts& counts, float baseScore = 16);

// The table learned from englishTestCorpus() in the vocabulary of a GGUF file.
TokenTransitionTable learnedTransitionTable(const std::filesystem::path& vocabulary);

// A one-layer model shape for a transition table: the smallest multiple of 64 that gives every
// source token an axis of its own, and a context of 4096 tokens.
TestModelOptions transitionModelOptions(TokenTransitionTable table);

// The corpus model the local engine's tests run end to end: the learned table over the
// llama-spm (SentencePiece) vocabulary in the shape above, built on first use and kept for
// the rest of the test program in a folder removed at its end. Its file name ends in ".gguf".
const std::filesystem::path& bigramTestModel();

}  // namespace quillora::testing
