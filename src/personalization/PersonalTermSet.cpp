#include "personalization/PersonalTermSet.h"

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

bool isTermCharacter(std::string_view character)
{
    if (character == "'" || character == "-") {
        return true;
    }
    const std::optional<char32_t> first = text::firstScalar(character);
    return first && (text::isAlphabetic(*first) || text::isNumber(*first));
}

void insertTerms(std::set<std::string>& terms, std::string_view source)
{
    const auto isSeparator = [](std::string_view character) { return !isTermCharacter(character); };
    for (const std::string& piece : text::split(source, isSeparator, /*omittingEmpty=*/true)) {
        if (terms.size() >= kMaxPersonalTerms) {
            return;
        }
        if (text::characterCount(piece) >= 2) {
            terms.insert(text::toNFC(text::lowercased(piece)));
        }
    }
}

}  // namespace

std::set<std::string> personalTermSet(const std::vector<PersonalDictionaryEntry>& dictionaryEntries,
                                      const std::vector<KnowledgeGlossaryEntry>& glossaryEntries,
                                      const std::vector<LearnedPhrase>& learnedPhrases)
{
    std::set<std::string> terms;
    for (const PersonalDictionaryEntry& entry : dictionaryEntries) {
        insertTerms(terms, entry.trigger);
        insertTerms(terms, entry.replacement);
    }
    for (const KnowledgeGlossaryEntry& entry : glossaryEntries) {
        insertTerms(terms, entry.term);
        for (const std::string& alias : entry.aliases) {
            insertTerms(terms, alias);
        }
    }
    for (const LearnedPhrase& learned : learnedPhrases) {
        insertTerms(terms, learned.phrase);
    }
    return terms;
}

}  // namespace quillora
