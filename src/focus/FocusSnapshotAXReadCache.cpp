#include "focus/FocusSnapshotAXReadCache.h"

#include "focus/AccessibilityElementAccess.h"

namespace quillora {

FocusSnapshotAXReadCache::FocusSnapshotAXReadCache(platform::Accessibility& accessibility)
    : accessibility_(accessibility),
      attributeNameProvider_([&accessibility](const platform::AccessibilityElement& element) {
          return axAttributeNames(accessibility, element);
      }),
      parameterizedAttributeNameProvider_([&accessibility](const platform::AccessibilityElement& element) {
          return axParameterizedAttributeNames(accessibility, element);
      })
{
}

const AttributeNameSet& FocusSnapshotAXReadCache::attributeNames(const platform::AccessibilityElement& element)
{
    return lookup(attributeNamesByIdentity_, attributeNameProvider_, element);
}

const AttributeNameSet& FocusSnapshotAXReadCache::parameterizedAttributeNames(
    const platform::AccessibilityElement& element)
{
    return lookup(parameterizedAttributeNamesByIdentity_, parameterizedAttributeNameProvider_, element);
}

const AttributeNameSet& FocusSnapshotAXReadCache::lookup(std::unordered_map<std::string, AttributeNameSet>& byIdentity,
                                                         const NameProvider& provider,
                                                         const platform::AccessibilityElement& element)
{
    std::string identity = axElementIdentifier(accessibility_, element);
    if (const auto found = byIdentity.find(identity); found != byIdentity.end()) {
        return found->second;
    }
    std::vector<std::string> names = provider(element);
    return byIdentity.emplace(std::move(identity), AttributeNameSet(names.begin(), names.end())).first->second;
}

}  // namespace quillora
