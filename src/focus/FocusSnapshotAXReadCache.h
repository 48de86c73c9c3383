#pragma once

#include "platform/Accessibility.h"

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillora {

// The attribute names of an element, for membership tests.
using AttributeNameSet = std::set<std::string, std::less<>>;

// The attribute-name lists of the elements met during one resolution of the focused field, by
// element identity, so that the candidate search, the candidate reads and the caret walks fetch
// each element's lists at most once. Created at the start of a resolution and dropped at its
// end; main thread only.
class FocusSnapshotAXReadCache {
public:
    using NameProvider = std::function<std::vector<std::string>(const platform::AccessibilityElement&)>;

    // Reads names through axAttributeNames and axParameterizedAttributeNames.
    explicit FocusSnapshotAXReadCache(platform::Accessibility& accessibility);

    // The sets stay valid for the cache's life.
    const AttributeNameSet& attributeNames(const platform::AccessibilityElement& element);
    const AttributeNameSet& parameterizedAttributeNames(const platform::AccessibilityElement& element);

private:
    const AttributeNameSet& lookup(std::unordered_map<std::string, AttributeNameSet>& byIdentity,
                                   const NameProvider& provider, const platform::AccessibilityElement& element);

    platform::Accessibility& accessibility_;
    NameProvider attributeNameProvider_;
    NameProvider parameterizedAttributeNameProvider_;
    std::unordered_map<std::string, AttributeNameSet> attributeNamesByIdentity_;
    std::unordered_map<std::string, AttributeNameSet> parameterizedAttributeNamesByIdentity_;
};

}  // namespace quillora
