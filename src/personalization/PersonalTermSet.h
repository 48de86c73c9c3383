#pragma once

#include "personalization/KnowledgeGlossaryEntry.h"
#include "personalization/LearnedPhrase.h"
#include "personalization/PersonalDictionaryEntry.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace quillora {

// The most terms a personal vocabulary holds; later terms are left out.
inline constexpr std::size_t kMaxPersonalTerms = 10'000;

// The user's personal vocabulary as the word recognizers take it: the words of every
// dictionary trigger and replacement, glossary term and alias, and learned phrase, in that
// order. A word is a run of letters, numbers, "'" and "-" (a typographic apostrophe
// separates); words shorter than 2 characters are dropped; every term is lower-cased and
// in canonical composed form (NFC). At most kMaxPersonalTerms terms.
std::set<std::string> personalTermSet(const std::vector<PersonalDictionaryEntry>& dictionaryEntries,
                                      const std::vector<KnowledgeGlossaryEntry>& glossaryEntries,
                                      const std::vector<LearnedPhrase>& learnedPhrases);

}  // namespace quillora
