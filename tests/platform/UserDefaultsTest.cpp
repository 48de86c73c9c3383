#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "support/TestModelBuilder.h"

namespace quillora::platform {
namespace {

using foundation::Bytes;

// Both domains follow the same rules; the file-backed one is checked further in its own test.
class InMemoryDomain {
public:
    std::unique_ptr<UserDefaults> make() { return std::make_unique<InMemoryUserDefaults>(); }
};

class JsonFileDomain {
public:
    std::unique_ptr<UserDefaults> make()
    {
        return std::make_unique<JsonFileUserDefaults>(folder_ / "defaults.json",
                                                      [](const std::string& problem) { ADD_FAILURE() << problem; });
    }

private:
    testing::TemporaryDirectory folder_;
};

template <typename Domain>
class UserDefaultsTest : public ::testing::Test {
protected:
    Domain domain_;
    std::unique_ptr<UserDefaults> defaults_ = domain_.make();
};

using Domains = ::testing::Types<InMemoryDomain, JsonFileDomain>;
TYPED_TEST_SUITE(UserDefaultsTest, Domains);

TYPED_TEST(UserDefaultsTest, TypedReadsFindOnlyValuesOfTheirOwnType)
{
    using Reader = std::function<bool(const UserDefaults&)>;
    const std::map<std::string, Reader> readers = {
        {"bool", [](const UserDefaults& d) { return d.boolValue("k").has_value(); }},
        {"integer", [](const UserDefaults& d) { return d.integerValue("k").has_value(); }},
        {"double", [](const UserDefaults& d) { return d.doubleValue("k").has_value(); }},
        {"string", [](const UserDefaults& d) { return d.stringValue("k").has_value(); }},
        {"stringAccessor", [](const UserDefaults& d) { return d.stringAccessorValue("k").has_value(); }},
        {"data", [](const UserDefaults& d) { return d.dataValue("k").has_value(); }},
        {"array", [](const UserDefaults& d) { return d.arrayValue("k").has_value(); }},
        {"stringArray", [](const UserDefaults& d) { return d.stringArrayValue("k").has_value(); }},
        {"dictionary", [](const UserDefaults& d) { return d.dictionaryValue("k").has_value(); }},
    };
    struct Case {
        std::string name;
        UserDefaultsValue value;
        std::set<std::string> readable;
    };
    const std::vector<Case> cases = {
        {"Boolean", true, {"bool", "stringAccessor"}},
        {"integer 1", 1, {"integer", "double", "stringAccessor"}},  // an integer is also a number
        {"double 1.0", 1.0, {"double", "stringAccessor"}},
        {"string \"true\"", "true", {"string", "stringAccessor"}},
        {"string \"48\"", "48", {"string", "stringAccessor"}},
        {"data", Bytes{0x00, 0xff}, {"data"}},
        {"strings", UserDefaultsArray{"a", "b"}, {"array", "stringArray"}},
        {"mixed array", UserDefaultsArray{"a", 1}, {"array"}},
        {"dictionary", UserDefaultsDictionary{{"x", 1.5}}, {"dictionary"}},
    };
    for (const Case& c : cases) {
        this->defaults_->set("k", c.value);
        EXPECT_EQ(this->defaults_->value("k"), c.value) << c.name;
        for (const auto& [reader, read] : readers) {
            EXPECT_EQ(read(*this->defaults_), c.readable.contains(reader)) << c.name << " read as " << reader;
        }
    }
}

TYPED_TEST(UserDefaultsTest, ReadsGiveTheStoredValues)
{
    UserDefaults& defaults = *this->defaults_;
    defaults.set("flag", false);
    defaults.set("code", int64_t{-48});
    defaults.set("modifiers", uint64_t{524288});
    defaults.set("factor", 0.72);
    defaults.set("label", "⇧Tab");
    defaults.set("emoji", UserDefaultsArray{"🎉", "1"});
    defaults.set("offsets", UserDefaultsDictionary{{"com.apple.mail", -2.5}, {"x|y", 3}});

    EXPECT_EQ(defaults.boolValue("flag"), false);
    EXPECT_EQ(defaults.integerValue("code"), -48);
    EXPECT_EQ(defaults.integerValue("modifiers"), 524288);
    EXPECT_EQ(defaults.doubleValue("factor"), 0.72);
    EXPECT_EQ(defaults.doubleValue("code"), -48.0);
    EXPECT_EQ(defaults.stringValue("label"), "⇧Tab");
    // The string accessor also reads numbers and Booleans as their text.
    EXPECT_EQ(defaults.stringAccessorValue("label"), "⇧Tab");
    EXPECT_EQ(defaults.stringAccessorValue("flag"), "0");
    EXPECT_EQ(defaults.stringAccessorValue("code"), "-48");
    EXPECT_EQ(defaults.stringAccessorValue("factor"), "0.72");
    EXPECT_EQ(defaults.stringAccessorValue("emoji"), std::nullopt);
    EXPECT_EQ(defaults.stringArrayValue("emoji"), (std::vector<std::string>{"🎉", "1"}));
    const auto offsets = defaults.dictionaryValue("offsets");
    ASSERT_TRUE(offsets.has_value());
    EXPECT_EQ(offsets->at("com.apple.mail").doubleValue(), -2.5);
    EXPECT_EQ(offsets->at("x|y").doubleValue(), 3.0);
}

TYPED_TEST(UserDefaultsTest, WritesReplaceRemoveAndListKeys)
{
    UserDefaults& defaults = *this->defaults_;
    EXPECT_TRUE(defaults.keys().empty());
    EXPECT_FALSE(defaults.contains("b"));
    EXPECT_EQ(defaults.value("b"), std::nullopt);

    defaults.set("b", true);
    defaults.set("a", 1);
    defaults.set("b", "now a string");
    EXPECT_EQ(defaults.boolValue("b"), std::nullopt);
    EXPECT_EQ(defaults.stringValue("b"), "now a string");
    EXPECT_EQ(defaults.keys(), (std::vector<std::string>{"a", "b"}));

    defaults.remove("a");
    defaults.remove("never set");
    EXPECT_FALSE(defaults.contains("a"));
    EXPECT_TRUE(defaults.contains("b"));
    EXPECT_EQ(defaults.keys(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace quillora::platform
