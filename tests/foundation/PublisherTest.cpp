#include "foundation/CurrentValueSubject.h"
#include "foundation/PassthroughSubject.h"
#include "foundation/Published.h"
#include "foundation/VirtualTimeExecutor.h"
#include "foundation/WorkQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace quillora::foundation {
namespace {

template <class T>
struct Recorder {
    std::vector<T> values;
    auto callback()
    {
        return [this](const T& value) { values.push_back(value); };
    }
};

TEST(PublisherTest, PublishedDeliversCurrentValueThenEveryNewValueBeforeStoringIt)
{
    Published<int> property(1);
    std::vector<std::pair<int, int>> seen;  // delivered value, property value at delivery
    Subscription subscription =
        property.publisher().sink([&](const int& value) { seen.emplace_back(value, property.value()); });
    property.set(2);
    property.set(2);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}}));
    EXPECT_EQ(property.value(), 2);
}

TEST(PublisherTest, PublishedAfterStoreSeesTheNewValueBeforeSetReturnsAndLeavesOthersBeforeTheStore)
{
    Published<int> property(1);
    std::vector<std::string> events;
    Subscription before = property.publisher().sink([&](const int& value) {
        events.push_back("before " + std::to_string(value) + "/" + std::to_string(property.value()));
    });
    Subscription after = property.publisherAfterStore().sink([&](const int& value) {
        events.push_back("after " + std::to_string(value) + "/" + std::to_string(property.value()));
    });
    property.set(2);
    events.push_back("returned");
    after = {};
    property.set(3);
    EXPECT_EQ(events, (std::vector<std::string>{"before 1/1", "after 1/1", "before 2/1", "after 2/2", "returned",
                                                "before 3/2"}));
}

TEST(PublisherTest, CurrentValueSubjectStoresBeforeDelivering)
{
    CurrentValueSubject<std::string> subject("a");
    std::vector<std::string> readDuringDelivery;
    Subscription subscription =
        subject.publisher().sink([&](const std::string&) { readDuringDelivery.push_back(subject.value()); });
    subject.send("b");
    EXPECT_EQ(readDuringDelivery, (std::vector<std::string>{"a", "b"}));
}

TEST(PublisherTest, PassthroughSubjectDeliversOnlyLaterValues)
{
    PassthroughSubject<int> subject;
    subject.send(1);
    Recorder<int> recorder;
    Subscription subscription = subject.publisher().sink(recorder.callback());
    subject.send(2);
    subject.send(3);
    EXPECT_EQ(recorder.values, (std::vector<int>{2, 3}));
}

TEST(PublisherTest, OperatorsKeepStatePerSubscription)
{
    Published<int> property(0);
    const Publisher<std::string> derived =
        property.publisher().dropFirst().removeDuplicates().map([](const int& value) { return std::to_string(value); });
    Recorder<std::string> first;
    Subscription firstSubscription = derived.sink(first.callback());
    for (int value : {1, 1, 2, 2, 1}) {
        property.set(value);
    }
    Recorder<std::string> second;
    Subscription secondSubscription = derived.sink(second.callback());  // drops the current value, 1
    property.set(1);
    property.set(3);

    EXPECT_EQ(first.values, (std::vector<std::string>{"1", "2", "1", "3"}));
    EXPECT_EQ(second.values, (std::vector<std::string>{"1", "3"}));
}

TEST(PublisherTest, DropFirstCounts)
{
    for (std::size_t count : {0U, 1U, 3U}) {
        PassthroughSubject<int> subject;
        Recorder<int> recorder;
        Subscription subscription = subject.publisher().dropFirst(count).sink(recorder.callback());
        for (int value = 1; value <= 4; ++value) {
            subject.send(value);
        }
        EXPECT_EQ(recorder.values.size(), 4 - count) << "count " << count;
    }
}

TEST(PublisherTest, CombineLatestOfTwentyEmitsOnceAllHaveValuesThenOnEveryChange)
{
    std::vector<std::unique_ptr<Published<int>>> properties;
    std::vector<Publisher<int>> publishers;
    for (int index = 0; index < 20; ++index) {
        properties.push_back(std::make_unique<Published<int>>(index));
        publishers.push_back(properties.back()->publisher());
    }
    Recorder<std::vector<int>> recorder;
    Subscription subscription = combineLatest(publishers).sink(recorder.callback());
    ASSERT_EQ(recorder.values.size(), 1U) << "one snapshot once all twenty delivered their current value";
    EXPECT_EQ(recorder.values[0][19], 19);

    properties[7]->set(70);
    ASSERT_EQ(recorder.values.size(), 2U);
    EXPECT_EQ(recorder.values[1][7], 70);
    EXPECT_EQ(recorder.values[1][8], 8);
}

TEST(PublisherTest, CombineLatestWaitsForEveryInput)
{
    PassthroughSubject<int> numbers;
    PassthroughSubject<std::string> names;
    Published<bool> flag(true);
    Recorder<std::tuple<int, std::string, bool>> recorder;
    Subscription subscription =
        combineLatest(numbers.publisher(), names.publisher(), flag.publisher()).sink(recorder.callback());
    numbers.send(1);
    numbers.send(2);
    EXPECT_TRUE(recorder.values.empty());
    names.send("x");
    flag.set(false);
    EXPECT_EQ(recorder.values, (std::vector<std::tuple<int, std::string, bool>>{{2, "x", true}, {2, "x", false}}));

    Recorder<std::tuple<int, int>> sameTypes;
    Published<int> left(1);
    Published<int> right(2);
    Subscription pair = combineLatest(left.publisher(), right.publisher()).sink(sameTypes.callback());
    EXPECT_EQ(sameTypes.values, (std::vector<std::tuple<int, int>>{{1, 2}}));

    Recorder<std::vector<int>> none;
    Subscription empty = combineLatest(std::vector<Publisher<int>>{}).sink(none.callback());
    EXPECT_EQ(none.values.size(), 1U);
}

TEST(PublisherTest, CancelledOrDestroyedSubscriptionIsNeverCalledAgain)
{
    Published<int> property(0);
    Recorder<int> recorder;
    Subscription subscription = property.publisher().sink(recorder.callback());
    subscription.cancel();
    property.set(1);
    {
        Subscription scoped = property.publisher().sink(recorder.callback());
    }
    property.set(2);
    EXPECT_EQ(recorder.values, (std::vector<int>{0, 1}));
}

TEST(PublisherTest, SubscriptionDestroyedDuringADeliveryIsSkipped)
{
    PassthroughSubject<int> subject;
    std::vector<std::string> calls;
    std::optional<Subscription> self;
    std::optional<Subscription> later;
    Subscription first = subject.publisher().sink([&](const int&) {
        calls.push_back("first");
        later.reset();  // another subscriber's subscription, not yet called in this delivery
    });
    self = subject.publisher().sink([&](const int&) {
        calls.push_back("self");
        self.reset();  // destroys its own subscription while running
    });
    later = subject.publisher().sink([&](const int&) { calls.push_back("later"); });

    subject.send(1);
    subject.send(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "first"}));
}

TEST(PublisherTest, CombinedSubscriptionCancelledDuringDeliveryStopsEveryInput)
{
    Published<int> a(0);
    Published<int> b(0);
    int calls = 0;
    std::optional<Subscription> combined;
    combined = combineLatest(a.publisher(), b.publisher()).sink([&](const std::tuple<int, int>& values) {
        ++calls;
        if (std::get<0>(values) == 1) {
            combined.reset();
        }
    });
    a.set(1);
    b.set(5);
    a.set(2);
    EXPECT_EQ(calls, 2);
}

TEST(PublisherTest, SubscribingDuringADeliveryIsSafe)
{
    Published<int> property(0);
    std::vector<int> late;
    std::vector<Subscription> added;
    Subscription adder = property.publisher().dropFirst().sink([&](const int&) {
        added.push_back(property.publisher().sink([&](const int& value) { late.push_back(value); }));
    });
    property.set(1);
    // The new subscriber gets the value the property still holds, then the value being delivered.
    EXPECT_EQ(late, (std::vector<int>{0, 1}));
}

TEST(PublisherTest, NestedSetDuringDeliveryIsDeliveredToEveryone)
{
    Published<int> property(0);
    Recorder<int> recorder;
    Subscription clamp = property.publisher().sink([&](const int& value) {
        if (value > 10) {
            property.set(10);
        }
    });
    Subscription observer = property.publisher().sink(recorder.callback());
    property.set(50);
    EXPECT_EQ(recorder.values, (std::vector<int>{0, 10, 50}));
    EXPECT_EQ(property.value(), 50) << "the outer assignment is stored last";
}

// An object that owns a source of numbers, as a service owns its subjects and the
// publishers it derives from them. send() gives the source a new value.
class SourceOwner {
public:
    virtual ~SourceOwner() = default;
    virtual const Publisher<int>& publisher() const = 0;
    virtual void send(int value) = 0;
};

// Owns one subject and the publisher that subscribers use: the subject's own, or one derived
// from it.
template <class Subject>
class SubjectOwner final : public SourceOwner {
public:
    using Derive = std::function<Publisher<int>(Publisher<int>)>;

    explicit SubjectOwner(const Derive& derive = {})
        : publisher_(derive ? derive(subject_.publisher()) : subject_.publisher())
    {
    }
    const Publisher<int>& publisher() const override { return publisher_; }
    void send(int value) override
    {
        if constexpr (requires { subject_.set(value); }) {
            subject_.set(value);
        } else {
            subject_.send(value);
        }
    }

private:
    static Subject make()
    {
        if constexpr (std::is_default_constructible_v<Subject>) {
            return Subject();
        } else {
            return Subject(0);
        }
    }

    Subject subject_ = make();
    Publisher<int> publisher_;
};

// Sums two properties; send() sets the first, the second stays 0.
class CombinedOwner final : public SourceOwner {
public:
    const Publisher<int>& publisher() const override { return publisher_; }
    void send(int value) override { first_.set(value); }

private:
    Published<int> first_{0};
    Published<int> second_{0};
    Publisher<int> publisher_ = combineLatest(std::vector<Publisher<int>>{first_.publisher(), second_.publisher()})
                                    .map([](const std::vector<int>& values) { return values[0] + values[1]; });
};

struct SourceKind {
    std::string name;
    std::function<std::unique_ptr<SourceOwner>()> make;
    bool deliversCurrentValue;
};

const std::vector<SourceKind>& sourceKinds()
{
    static const std::vector<SourceKind> kinds{
        {"Published", [] { return std::make_unique<SubjectOwner<Published<int>>>(); }, true},
        {"PassthroughSubject", [] { return std::make_unique<SubjectOwner<PassthroughSubject<int>>>(); }, false},
        {"CurrentValueSubject", [] { return std::make_unique<SubjectOwner<CurrentValueSubject<int>>>(); }, true},
        {"map",
         [] {
             return std::make_unique<SubjectOwner<Published<int>>>(
                 [](Publisher<int> publisher) { return publisher.map([](const int& value) { return value; }); });
         },
         true},
        {"combineLatest", [] { return std::make_unique<CombinedOwner>(); }, true},
    };
    return kinds;
}

// Subscribers r, m and l subscribe in that order; the first time r is called it reacts in one
// of these ways. The source then sends 1 and, while its owner lives, 5. Each subscriber
// records its calls as its name and the value ("r1"); a subscriber n may join.
TEST(PublisherTest, DeliveryOutlivesWhateverItsSubscribersDo)
{
    enum class Reaction {
        destroyOwner,
        destroyOwnerAndOtherSubscriptions,
        unsubscribeItself,
        unsubscribeOthers,
        subscribeNew,
        sendNew,
        sendNewThenDestroyOwner,
    };
    struct Case {
        std::string name;
        Reaction reaction;
        std::string calls;
    };
    const std::vector<Case> cases{
        {"destroys the owner", Reaction::destroyOwner, "r1 m1 l1"},
        {"destroys the owner and the other subscriptions", Reaction::destroyOwnerAndOtherSubscriptions, "r1"},
        {"unsubscribes itself", Reaction::unsubscribeItself, "r1 m1 l1 m5 l5"},
        {"unsubscribes the others", Reaction::unsubscribeOthers, "r1 r5"},
        {"subscribes a new one", Reaction::subscribeNew, "r1 m1 l1 n1 r5 m5 l5 n5"},
        // The nested value reaches everyone first; the rest of the outer delivery follows.
        {"sends a new value", Reaction::sendNew, "r1 r2 m2 l2 m1 l1 r5 m5 l5"},
        {"sends a new value, then destroys the owner", Reaction::sendNewThenDestroyOwner, "r1 r2 m2 l2 m1 l1"},
    };
    for (const SourceKind& kind : sourceKinds()) {
        for (const Case& testCase : cases) {
            SCOPED_TRACE(kind.name + ": " + testCase.name);
            std::unique_ptr<SourceOwner> owner = kind.make();
            std::map<std::string, std::optional<Subscription>> subscriptions;
            std::string calls;
            bool reacted = false;
            std::function<void()> react;
            const auto subscribe = [&](const std::string& name) {
                // The current value delivered on subscription is not part of the record.
                subscriptions[name] =
                    owner->publisher().dropFirst(kind.deliversCurrentValue ? 1 : 0).sink([&, name](const int& value) {
                        calls += (calls.empty() ? "" : " ") + name + std::to_string(value);
                        if (name == "r" && !reacted) {
                            reacted = true;
                            react();
                        }
                    });
            };
            react = [&] {
                switch (testCase.reaction) {
                case Reaction::destroyOwner: owner.reset(); break;
                case Reaction::destroyOwnerAndOtherSubscriptions:
                    owner.reset();
                    subscriptions["m"].reset();
                    subscriptions["l"].reset();
                    break;
                case Reaction::unsubscribeItself: subscriptions["r"].reset(); break;
                case Reaction::unsubscribeOthers:
                    subscriptions["m"].reset();
                    subscriptions["l"].reset();
                    break;
                case Reaction::subscribeNew: subscribe("n"); break;
                case Reaction::sendNew: owner->send(2); break;
                case Reaction::sendNewThenDestroyOwner:
                    owner->send(2);
                    owner.reset();
                    break;
                }
            };
            for (const char* name : {"r", "m", "l"}) {
                subscribe(name);
            }
            owner->send(1);
            if (owner) {
                owner->send(5);
            }
            EXPECT_EQ(calls, testCase.calls);
        }
    }
}

TEST(PublisherTest, SubscriberMayDestroyTheOwnerWhileReceivingTheCurrentValue)
{
    for (const SourceKind& kind : sourceKinds()) {
        if (!kind.deliversCurrentValue) {
            continue;
        }
        SCOPED_TRACE(kind.name);
        std::unique_ptr<SourceOwner> owner = kind.make();
        std::vector<int> received;
        // Subscribes through the owner's own publisher object, which goes with the owner.
        Subscription subscription = owner->publisher().sink([&](const int& value) {
            received.push_back(value);
            owner.reset();
        });
        EXPECT_EQ(received, std::vector<int>{0});
        EXPECT_EQ(owner, nullptr);
    }
}

TEST(PublisherTest, ValuesMadeOnWorkerThreadsAreSentOnTheMainThread)
{
    VirtualTimeExecutor executor;
    Published<int> total(0);
    std::vector<int> seen;
    bool allOnMain = true;
    Subscription subscription = total.publisher().sink([&](const int& value) {
        seen.push_back(value);
        allOnMain = allOnMain && executor.isMainThread();
    });
    constexpr int jobs = 200;
    {
        WorkQueue workers(3);
        for (int job = 0; job < jobs; ++job) {
            workers.submit([&] { executor.post([&] { total.set(total.value() + 1); }); });
        }
        ASSERT_TRUE(executor.runUntil([&] { return total.value() == jobs; }));
    }
    std::vector<int> expected(jobs + 1);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(allOnMain);
}

// A service that owns the subscription it made to another service's property.
class Follower : public std::enable_shared_from_this<Follower> {
public:
    static std::shared_ptr<Follower> make(const Published<int>& source, int& deliveries)
    {
        auto follower = std::shared_ptr<Follower>(new Follower());
        follower->bag_.insert(
            source.publisher().sink([weak = follower->weak_from_this(), &deliveries](const int& value) {
                if (auto self = weak.lock()) {
                    self->latest = value;
                    ++deliveries;
                }
            }));
        return follower;
    }
    int latest = -1;

private:
    Follower() = default;
    SubscriptionBag bag_;
};

TEST(PublisherTest, ServiceOwningItsSubscriptionIsReleasedAndStopsListening)
{
    Published<int> source(1);
    int deliveries = 0;
    auto follower = Follower::make(source, deliveries);
    std::weak_ptr<Follower> watch = follower;
    source.set(2);
    EXPECT_EQ(follower->latest, 2);
    follower.reset();
    EXPECT_TRUE(watch.expired()) << "no reference cycle keeps the service alive";
    source.set(3);
    EXPECT_EQ(deliveries, 2);
}

TEST(PublisherTest, SubscriptionBagEndsAllSubscriptions)
{
    PassthroughSubject<int> subject;
    Recorder<int> recorder;
    SubscriptionBag bag;
    bag.insert(subject.publisher().sink(recorder.callback()));
    bag.insert(subject.publisher().map([](const int& value) { return value * 10; }).sink(recorder.callback()));
    EXPECT_EQ(bag.size(), 2U);
    subject.send(1);
    bag.cancelAll();
    subject.send(2);
    EXPECT_EQ(recorder.values, (std::vector<int>{1, 10}));
}

TEST(PublisherTest, PublisherOutlivingItsPropertyStaysHarmless)
{
    std::optional<Publisher<int>> publisher;
    Subscription subscription;
    Recorder<int> recorder;
    {
        Published<int> property(5);
        publisher = property.publisher();
        subscription = property.publisher().sink(recorder.callback());
    }
    Subscription late = publisher->sink(recorder.callback());
    subscription.cancel();
    EXPECT_EQ(recorder.values, (std::vector<int>{5, 5}));
}

}  // namespace
}  // namespace quillora::foundation
