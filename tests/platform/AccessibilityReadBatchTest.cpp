#include "platform/Accessibility.h"

#include "foundation/VirtualTimeExecutor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace quillora::platform {
namespace {

class NumberedReference final : public AccessibilityElement::Reference {
public:
    explicit NumberedReference(int number) : number(number) {}
    bool denotesSameObject(const Reference& other) const override
    {
        const auto* numbered = dynamic_cast<const NumberedReference*>(&other);
        return numbered != nullptr && numbered->number == number;
    }
    // Every element in one bucket: equal hashes must not make two elements one.
    std::uint64_t hash() const override { return 7; }
    int number;
};

AccessibilityElement element(int number) { return AccessibilityElement(std::make_shared<NumberedReference>(number)); }

// An application whose every request is counted and answered from a table the test changes.
class CountingAccessibility final : public Accessibility {
public:
    explicit CountingAccessibility(bool reuses) : reuses_(reuses) {}

    std::map<std::string, AccessibilityResult<AccessibilityValue>> values;
    std::vector<std::string> names{"AXRole", "AXValue"};
    std::map<std::string, int> requests;

    void forget() { forgetAnswers(); }

protected:
    bool reusesAnswersInBatches() const override { return reuses_; }
    // The role holds for 5 s; the rest for its batch only.
    double answerLifetime(ReadKind kind, std::string_view attribute) const override
    {
        return kind == ReadKind::attribute && attribute == "AXRole" ? 5.0 : 0.0;
    }

    bool checkTrust(bool) override { return true; }
    foundation::Subscription subscribeToTrustChanges(std::function<void()>) override { return {}; }
    AccessibilityElement makeSystemWideElement() override { return element(0); }
    AccessibilityElement makeApplicationElement(ProcessIdentifier) override { return element(0); }
    AccessibilityResult<ProcessIdentifier> readProcessIdentifier(const AccessibilityElement&) override { return 1; }
    AccessibilityResult<std::vector<std::string>> readAttributeNames(const AccessibilityElement& of) override
    {
        ++requests["names " + number(of)];
        return names;
    }
    AccessibilityResult<AccessibilityValue> readAttribute(const AccessibilityElement& of,
                                                          std::string_view attribute) override
    {
        ++requests[std::string(attribute) + " " + number(of)];
        const auto found = values.find(std::string(attribute));
        return found != values.end() ? found->second : AccessibilityError::attributeUnsupported;
    }
    AccessibilityResult<std::vector<std::string>> readParameterizedAttributeNames(const AccessibilityElement&) override
    {
        return std::vector<std::string>{};
    }
    AccessibilityResult<AccessibilityValue> readParameterizedAttribute(const AccessibilityElement& of,
                                                                       std::string_view attribute,
                                                                       const AccessibilityValue& parameter) override
    {
        const auto* range = parameter.as<AccessibilityRange>();
        ++requests[std::string(attribute) + " " + number(of) + " " + std::to_string(range ? range->location : -1)];
        return AccessibilityValue(std::string("text"));
    }
    AccessibilityResult<void> writeAttribute(const AccessibilityElement&, std::string_view,
                                             const AccessibilityValue&) override
    {
        return {};
    }
    AccessibilityResult<void> editText(const AccessibilityElement&, AccessibilityRange, std::string_view) override
    {
        return {};
    }
    AccessibilityResult<AccessibilityElement> hitTest(const AccessibilityElement&, foundation::Point) override
    {
        return AccessibilityError::failure;
    }
    AccessibilityResult<std::unique_ptr<AccessibilityObserver>> makeObserver(ProcessIdentifier,
                                                                             AccessibilityObserver::Callback) override
    {
        return AccessibilityError::failure;
    }

private:
    static std::string number(const AccessibilityElement& of)
    {
        return std::to_string(dynamic_cast<const NumberedReference&>(of.reference()).number);
    }
    bool reuses_;
};

TEST(AccessibilityReadBatchTest, ARepeatedReadInABatchIsAskedOnceAndOutsideBatchesEveryTime)
{
    foundation::VirtualTimeExecutor executor;
    CountingAccessibility accessibility(true);
    accessibility.values.emplace("AXValue", AccessibilityValue(std::string("Hello")));
    const AccessibilityValue first = AccessibilityRange{0, 2};
    const AccessibilityValue second = AccessibilityRange{2, 2};
    const auto readAll = [&] {
        for (const int number : {1, 2}) {
            EXPECT_EQ(accessibility.attributeValue(element(number), "AXValue").value(), AccessibilityValue("Hello"));
            (void)accessibility.attributeNames(element(number));
            (void)accessibility.parameterizedAttributeValue(element(number), "AXStringForRange", first);
            (void)accessibility.parameterizedAttributeValue(element(number), "AXStringForRange", second);
        }
    };
    {
        Accessibility::ReadBatch batch(accessibility);
        readAll();
        {
            Accessibility::ReadBatch nested(accessibility);
            readAll();
        }
        readAll();
    }
    const std::map<std::string, int> once = {{"AXValue 1", 1},
                                             {"AXValue 2", 1},
                                             {"names 1", 1},
                                             {"names 2", 1},
                                             {"AXStringForRange 1 0", 1},
                                             {"AXStringForRange 1 2", 1},
                                             {"AXStringForRange 2 0", 1},
                                             {"AXStringForRange 2 2", 1}};
    EXPECT_EQ(accessibility.requests, once) << "each element, attribute and parameter asked once";
    EXPECT_EQ(accessibility.reusedAnswerCount(), 16U);

    accessibility.values.insert_or_assign("AXValue", AccessibilityValue(std::string("Hello world")));
    EXPECT_EQ(accessibility.attributeValue(element(1), "AXValue").value(), AccessibilityValue("Hello world"))
        << "outside a batch: asked";
    {
        Accessibility::ReadBatch batch(accessibility);
        EXPECT_EQ(accessibility.attributeValue(element(1), "AXValue").value(), AccessibilityValue("Hello world"))
            << "a new batch asks again";
        ASSERT_TRUE(accessibility.setAttributeValue(element(1), "AXSelectedTextRange", AccessibilityRange{0, 0}));
        (void)accessibility.attributeValue(element(1), "AXValue");
        ASSERT_TRUE(accessibility.replaceText(element(1), AccessibilityRange{0, 0}, "Oh, "));
        (void)accessibility.attributeValue(element(1), "AXValue");
    }
    EXPECT_EQ(accessibility.requests["AXValue 1"], 5) << "after a write or an edit the batch asks again";
}

TEST(AccessibilityReadBatchTest, AStableAnswerServesLaterBatchesUntilItsTimeIsUpOrItIsForgotten)
{
    foundation::VirtualTimeExecutor executor;
    CountingAccessibility accessibility(true);
    accessibility.values.emplace("AXRole", AccessibilityValue(std::string("AXTextField")));
    const auto readRoleInABatch = [&] {
        Accessibility::ReadBatch batch(accessibility);
        return accessibility.attributeValue(element(1), "AXRole");
    };
    (void)readRoleInABatch();
    executor.passTime(4.9);
    EXPECT_EQ(readRoleInABatch().value(), AccessibilityValue("AXTextField"));
    EXPECT_EQ(accessibility.requests["AXRole 1"], 1);
    executor.passTime(0.2);
    (void)readRoleInABatch();
    EXPECT_EQ(accessibility.requests["AXRole 1"], 2) << "its time was up";
    accessibility.forget();
    (void)readRoleInABatch();
    EXPECT_EQ(accessibility.requests["AXRole 1"], 3) << "forgotten";

    // An application that did not answer is asked again in the next batch.
    accessibility.values.insert_or_assign("AXRole", AccessibilityError::cannotComplete);
    accessibility.forget();
    (void)readRoleInABatch();
    (void)readRoleInABatch();
    EXPECT_EQ(accessibility.requests["AXRole 1"], 5);
}

TEST(AccessibilityReadBatchTest, AnImplementationThatCountsEveryRequestIsAlwaysAsked)
{
    foundation::VirtualTimeExecutor executor;
    CountingAccessibility accessibility(false);
    Accessibility::ReadBatch batch(accessibility);
    for (int read = 0; read < 3; ++read) {
        (void)accessibility.attributeValue(element(1), "AXRole");
    }
    EXPECT_EQ(accessibility.requests["AXRole 1"], 3);
    EXPECT_EQ(accessibility.reusedAnswerCount(), 0U);
}

}  // namespace
}  // namespace quillora::platform
