#pragma once

#include <string>
#include <vector>

namespace quillora::testing {

// A plain English corpus written for the tests: some three hundred short sentences of
// everyday mail and chat over a small vocabulary, in which a few phrases recur so often that
// every word of them is most often followed by the phrase's next word. A model of its token
// bigrams (see BigramTestModel.h) writes those phrases.
const std::vector<std::string>& englishTestCorpus();

// The phrases that recur most in the corpus, each continued word by word by greedy decoding
// of the bigram model from its first two words.
const std::vector<std::string>& englishTestCorpusPhrases();

}  // namespace quillora::testing
