#include "overlay/PlacementCalibrationStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingUserDefaults.h"

namespace quillora {
namespace {

using Sample = PlacementCalibrationStore::Sample;
using platform::UserDefaultsDictionary;
using Store = PlacementCalibrationStore;

void expectSample(const Sample& actual, const Sample& expected, const std::string& name)
{
    EXPECT_DOUBLE_EQ(actual.smoothedOffset, expected.smoothedOffset) << name;
    EXPECT_DOUBLE_EQ(actual.lastOffset, expected.lastOffset) << name;
    EXPECT_DOUBLE_EQ(actual.smoothedSizeFactor, expected.smoothedSizeFactor) << name;
    EXPECT_DOUBLE_EQ(actual.lastSizeFactor, expected.lastSizeFactor) << name;
    EXPECT_EQ(actual.consistentCount, expected.consistentCount) << name;
    EXPECT_EQ(actual.isApplied, expected.isApplied) << name;
}

TEST(PlacementCalibrationStoreTest, LoadsAppliedSamplesFromEitherEntry)
{
    testing::RecordingUserDefaults defaults(UserDefaultsDictionary{
        {Store::offsetsKey, UserDefaultsDictionary{{"A", 3.5}, {"C", 14}}},
        {Store::sizeFactorsKey, UserDefaultsDictionary{{"A", 1.1}, {"B", 2.0}}},
    });
    const Store store = Store::load(defaults);
    ASSERT_EQ(store.samples.size(), 3U);
    expectSample(store.samples.at("A"), {3.5, 3.5, 1.1, 1.1, 2, true}, "A");
    expectSample(store.samples.at("B"), {0, 0, 1.42, 1.42, 2, true}, "B");
    expectSample(store.samples.at("C"), {10, 10, 1.0, 1.0, 2, true}, "C");  // an integer is a number too
}

TEST(PlacementCalibrationStoreTest, ABadEntryDiscardsOnlyItsOwnDictionary)
{
    struct Case {
        const char* name;
        platform::UserDefaultsValue offsets;
        size_t samples;
    };
    const std::vector<Case> cases{
        {"a text value", UserDefaultsDictionary{{"A", 3.5}, {"X", "three"}}, 1},
        {"a Boolean value", UserDefaultsDictionary{{"A", 3.5}, {"X", true}}, 1},
        {"not a dictionary", platform::UserDefaultsValue(3.5), 1},
        {"good", UserDefaultsDictionary{{"A", 3.5}}, 2},
    };
    for (const Case& test : cases) {
        const testing::RecordingUserDefaults defaults(UserDefaultsDictionary{
            {Store::offsetsKey, test.offsets},
            {Store::sizeFactorsKey, UserDefaultsDictionary{{"B", 1.1}}},
        });
        const Store store = Store::load(defaults);
        EXPECT_EQ(store.samples.size(), test.samples) << test.name;
        EXPECT_DOUBLE_EQ(store.samples.at("B").smoothedSizeFactor, 1.1) << test.name;
    }
    EXPECT_TRUE(Store::load(testing::RecordingUserDefaults()).samples.empty());
}

TEST(PlacementCalibrationStoreTest, TwoAgreeingMeasurementsApplyAndPersistTheSmoothedValues)
{
    testing::RecordingUserDefaults defaults;
    Store store;
    store.recordMeasurement(2.0, 1.0, "com.apple.mail");
    expectSample(store.samples.at("com.apple.mail"), {2.0, 2.0, 1.0, 1.0, 1, false}, "first");
    store.save(defaults);
    EXPECT_EQ(defaults.dictionaryValue(Store::offsetsKey), UserDefaultsDictionary{});
    EXPECT_EQ(defaults.dictionaryValue(Store::sizeFactorsKey), UserDefaultsDictionary{});

    store.recordMeasurement(3.0, 1.02, "com.apple.mail");
    expectSample(store.samples.at("com.apple.mail"), {2.45, 3.0, 1.009, 1.02, 2, true}, "second");
    defaults.clearWrites();
    store.save(defaults);
    EXPECT_EQ(defaults.writtenKeys(), (std::vector<std::string>{Store::offsetsKey, Store::sizeFactorsKey}));
    EXPECT_DOUBLE_EQ(*defaults.dictionaryValue(Store::offsetsKey)->at("com.apple.mail").doubleValue(), 2.45);
    EXPECT_DOUBLE_EQ(*defaults.dictionaryValue(Store::sizeFactorsKey)->at("com.apple.mail").doubleValue(), 1.009);

    // What was saved loads as the same applied values.
    expectSample(Store::load(defaults).samples.at("com.apple.mail"), {2.45, 2.45, 1.009, 1.009, 2, true}, "loaded");
}

TEST(PlacementCalibrationStoreTest, AgreementTolerancesAndClamping)
{
    struct Case {
        const char* name;
        double offset;
        double factor;
        Sample expected;
    };
    // Each after a first measurement of (1.0, 1.0).
    const std::vector<Case> cases{
        {"offset 2.0 apart", 3.0, 1.0, {1.9, 3.0, 1.0, 1.0, 2, true}},
        {"offset 2.01 apart", 3.01, 1.0, {3.01, 3.01, 1.0, 1.0, 1, false}},
        {"factor 0.03 apart", 1.0, 1.03, {1.0, 1.0, 1.0135, 1.03, 2, true}},
        {"factor 0.05 apart", 1.0, 1.05, {1.0, 1.0, 1.05, 1.05, 1, false}},
        {"offset clamped before comparing", 14, 1.0, {10, 10, 1.0, 1.0, 1, false}},
        {"factor clamped", -1.0, 0.5, {-1.0, -1.0, 0.72, 0.72, 1, false}},
    };
    for (const Case& test : cases) {
        Store store;
        store.recordMeasurement(1.0, 1.0, "key");
        store.recordMeasurement(test.offset, test.factor, "key");
        expectSample(store.samples.at("key"), test.expected, test.name);
    }

    // A disagreeing measurement withdraws an applied sample, and saving drops it.
    testing::RecordingUserDefaults defaults(
        UserDefaultsDictionary{{Store::offsetsKey, UserDefaultsDictionary{{"k", 2.0}}}});
    Store loaded = Store::load(defaults);
    loaded.recordMeasurement(-3.0, 1.0, "k");
    expectSample(loaded.samples.at("k"), {-3.0, -3.0, 1.0, 1.0, 1, false}, "withdrawn");
    loaded.save(defaults);
    EXPECT_EQ(defaults.dictionaryValue(Store::offsetsKey), UserDefaultsDictionary{});
}

TEST(PlacementCalibrationStoreTest, LookupFallsBackFromTheDomainToTheApplication)
{
    EXPECT_EQ(Store::storageKey("B", "D"), "B|D");
    EXPECT_EQ(Store::storageKey("B", ""), "B");
    EXPECT_EQ(Store::storageKey("B", std::nullopt), "B");

    const Sample app{1, 1, 1, 1, 2, true};
    const Sample domain{2, 2, 1, 1, 2, true};
    const Sample unapplied{3, 3, 1, 1, 1, false};
    struct Case {
        const char* name;
        std::map<std::string, Sample, std::less<>> samples;
        std::optional<std::string_view> fieldKey;
        std::optional<Sample> expected;
    };
    const std::vector<Case> cases{
        {"domain sample", {{"B", app}, {"B|D", domain}}, "D", domain},
        {"application sample", {{"B", app}}, "D", app},
        {"unapplied domain sample", {{"B", app}, {"B|D", unapplied}}, "D", app},
        {"empty field key", {{"B", app}, {"B|", domain}}, "", app},
        {"no field key", {{"B", app}, {"B|D", domain}}, std::nullopt, app},
        {"only unapplied", {{"B", unapplied}}, std::nullopt, std::nullopt},
        {"other application", {{"Bx", app}}, "D", std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Store{test.samples}.appliedSample("B", test.fieldKey), test.expected) << test.name;
    }
}

}  // namespace
}  // namespace quillora
