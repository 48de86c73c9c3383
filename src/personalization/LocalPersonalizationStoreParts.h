#pragma once

// What the part files of LocalPersonalizationStore share: the window of the text before the
// caret that the matching rules look at and the orders its lists are kept in. Only for them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "personalization/KnowledgeGlossaryEntry.h"
#include "personalization/LearnedPhrase.h"
#include "personalization/PersonalDictionaryEntry.h"

namespace quillora::local_personalization_store {

inline constexpr size_t kDictionaryWindow = 500;

std::optional<std::string> collapsedOrAbsent(const std::optional<std::string>& value);

// The window of the text before the caret that the matching rules look at.
std::string loweredTail(std::string_view precedingText, size_t characters);

void sortIntoOrder(std::vector<PersonalDictionaryEntry>& entries);
void sortIntoOrder(std::vector<KnowledgeGlossaryEntry>& entries);
void sortIntoOrder(std::vector<LearnedPhrase>& phrases);

}  // namespace quillora::local_personalization_store
