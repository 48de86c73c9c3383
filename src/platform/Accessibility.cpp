#include "platform/Accessibility.h"

#include "foundation/MainExecutor.h"

namespace quillora::platform {

bool Accessibility::isProcessTrusted()
{
    foundation::assertMainThread();
    return checkTrust(false);
}

bool Accessibility::isProcessTrustedPrompting()
{
    foundation::assertMainThread();
    return checkTrust(true);
}

foundation::Subscription Accessibility::observeTrustChanges(std::function<void()> callback)
{
    return subscribeToTrustChanges(std::move(callback));
}

AccessibilityElement Accessibility::systemWideElement()
{
    foundation::assertMainThread();
    return makeSystemWideElement();
}

AccessibilityElement Accessibility::applicationElement(ProcessIdentifier processIdentifier)
{
    foundation::assertMainThread();
    return makeApplicationElement(processIdentifier);
}

AccessibilityResult<ProcessIdentifier> Accessibility::processIdentifier(const AccessibilityElement& element)
{
    foundation::assertMainThread();
    return readProcessIdentifier(element);
}

AccessibilityResult<std::vector<std::string>> Accessibility::attributeNames(const AccessibilityElement& element)
{
    foundation::assertMainThread();
    if (!remembers()) {
        return readAttributeNames(element);
    }
    if (const Answer* answer = earlierAnswer(element, ReadKind::attributeNames, {}, nullptr)) {
        return answer->names;
    }
    auto names = readAttributeNames(element);
    rememberAnswer({element, ReadKind::attributeNames, {}, std::nullopt, AccessibilityError::failure, names});
    return names;
}

AccessibilityResult<AccessibilityValue> Accessibility::attributeValue(const AccessibilityElement& element,
                                                                      std::string_view attribute)
{
    foundation::assertMainThread();
    if (!remembers()) {
        return readAttribute(element, attribute);
    }
    if (const Answer* answer = earlierAnswer(element, ReadKind::attribute, attribute, nullptr)) {
        return answer->value;
    }
    auto value = readAttribute(element, attribute);
    rememberAnswer(
        {element, ReadKind::attribute, std::string(attribute), std::nullopt, value, AccessibilityError::failure});
    return value;
}

AccessibilityResult<std::vector<std::string>> Accessibility::parameterizedAttributeNames(
    const AccessibilityElement& element)
{
    foundation::assertMainThread();
    if (!remembers()) {
        return readParameterizedAttributeNames(element);
    }
    if (const Answer* answer = earlierAnswer(element, ReadKind::parameterizedAttributeNames, {}, nullptr)) {
        return answer->names;
    }
    auto names = readParameterizedAttributeNames(element);
    rememberAnswer(
        {element, ReadKind::parameterizedAttributeNames, {}, std::nullopt, AccessibilityError::failure, names});
    return names;
}

AccessibilityResult<AccessibilityValue> Accessibility::parameterizedAttributeValue(const AccessibilityElement& element,
                                                                                   std::string_view attribute,
                                                                                   const AccessibilityValue& parameter)
{
    foundation::assertMainThread();
    if (!remembers()) {
        return readParameterizedAttribute(element, attribute, parameter);
    }
    if (const Answer* answer = earlierAnswer(element, ReadKind::parameterizedAttribute, attribute, &parameter)) {
        return answer->value;
    }
    auto value = readParameterizedAttribute(element, attribute, parameter);
    rememberAnswer({element, ReadKind::parameterizedAttribute, std::string(attribute), parameter, value,
                    AccessibilityError::failure});
    return value;
}

AccessibilityResult<void> Accessibility::setAttributeValue(const AccessibilityElement& element,
                                                           std::string_view attribute, const AccessibilityValue& value)
{
    foundation::assertMainThread();
    // What was read before the write may no longer hold.
    answers_.clear();
    batchAnswersDropped();
    return writeAttribute(element, attribute, value);
}

AccessibilityResult<void> Accessibility::replaceText(const AccessibilityElement& element, AccessibilityRange range,
                                                     std::string_view text)
{
    foundation::assertMainThread();
    answers_.clear();
    batchAnswersDropped();
    return editText(element, range, text);
}

Accessibility::ReadBatch::ReadBatch(Accessibility& accessibility) : accessibility_(accessibility)
{
    foundation::assertMainThread();
    ++accessibility_.batchDepth_;
}

Accessibility::ReadBatch::~ReadBatch()
{
    if (--accessibility_.batchDepth_ == 0) {
        const double now = foundation::MainExecutor::current().uptime();
        std::erase_if(accessibility_.answers_, [now](const auto& entry) { return entry.second.keptUntil <= now; });
        accessibility_.batchAnswersDropped();
    }
}

const Accessibility::Answer* Accessibility::earlierAnswer(const AccessibilityElement& element, ReadKind kind,
                                                          std::string_view attribute,
                                                          const AccessibilityValue* parameter)
{
    const auto [first, last] = answers_.equal_range(element.hash());
    for (auto entry = first; entry != last; ++entry) {
        const Answer& answer = entry->second;
        // A kept answer of an earlier batch serves until its time is up.
        if (answer.kind == kind && answer.attribute == attribute && answer.element == element &&
            (parameter == nullptr || answer.parameter == *parameter) &&
            (answer.keptUntil == 0 || answer.keptUntil > foundation::MainExecutor::current().uptime())) {
            ++reusedAnswers_;
            return &answer;
        }
    }
    return nullptr;
}

namespace {

// An answer that holds until the element changes; a request that failed for a passing reason
// (an application that did not answer) is asked again in the next batch.
template <class T>
bool isLasting(const AccessibilityResult<T>& result)
{
    return result.ok() || result.error() == AccessibilityError::attributeUnsupported ||
           result.error() == AccessibilityError::noValue || result.error() == AccessibilityError::invalidElement;
}

}  // namespace

void Accessibility::rememberAnswer(Answer answer)
{
    const bool lasting = answer.kind == ReadKind::attributeNames || answer.kind == ReadKind::parameterizedAttributeNames
                             ? isLasting(answer.names)
                             : isLasting(answer.value);
    if (const double lifetime = answerLifetime(answer.kind, answer.attribute); lifetime > 0 && lasting) {
        answer.keptUntil = foundation::MainExecutor::current().uptime() + lifetime;
    }
    const std::uint64_t hash = answer.element.hash();
    answers_.emplace(hash, std::move(answer));
}

AccessibilityResult<AccessibilityElement> Accessibility::elementAtPosition(const AccessibilityElement& root,
                                                                           foundation::Point point)
{
    foundation::assertMainThread();
    return hitTest(root, point);
}

AccessibilityResult<std::unique_ptr<AccessibilityObserver>> Accessibility::createObserver(
    ProcessIdentifier processIdentifier, AccessibilityObserver::Callback callback)
{
    foundation::assertMainThread();
    return makeObserver(processIdentifier, std::move(callback));
}

}  // namespace quillora::platform
