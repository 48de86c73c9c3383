#pragma once

#include "foundation/Subscription.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quillora::foundation {

// A source of values of T that subscribers observe; it never fails. Values are delivered
// synchronously, on the thread that produces them (the main thread for services), to each
// subscriber's callback. Publishers and subscriptions are not thread-safe: work on other
// threads hops to the main executor before it sends a value.
//
// Operators build new publishers; each subscription of an operator's publisher has its
// own operator state (the count of dropFirst, the last value of removeDuplicates).
//
// Callbacks that reach a service capture it weakly (std::weak_ptr): a service may then keep
// its own subscriptions (a SubscriptionBag member) without a reference cycle. A callback may
// also destroy the object that owns the publisher or its subject (a settings change that
// stops a service): the subscription and the delivery in progress keep what they need.
template <class T>
class Publisher {
public:
    using Callback = std::function<void(const T&)>;
    using SubscribeFunction = std::function<Subscription(Callback)>;

    explicit Publisher(SubscribeFunction subscribe)
        : subscribe_(std::make_shared<const SubscribeFunction>(std::move(subscribe)))
    {
    }

    // Subscribes `callback`; publishers with a current value deliver it during this call.
    Subscription sink(Callback callback) const
    {
        // Held for the call: the callback may destroy this publisher's owner, and this with it.
        const std::shared_ptr<const SubscribeFunction> subscribe = subscribe_;
        return (*subscribe)(std::move(callback));
    }

    // Skips the first `count` values of each subscription.
    Publisher dropFirst(std::size_t count = 1) const
    {
        return Publisher([upstream = *this, count](Callback downstream) {
            return upstream.sink([remaining = count, downstream = std::move(downstream)](const T& value) mutable {
                if (remaining > 0) {
                    --remaining;
                    return;
                }
                downstream(value);
            });
        });
    }

    // Passes a value only when it differs (==) from the last value passed.
    Publisher removeDuplicates() const requires std::equality_comparable<T>
    {
        return Publisher([upstream = *this](Callback downstream) {
            return upstream.sink(
                [last = std::optional<T>(), downstream = std::move(downstream)](const T& value) mutable {
                    if (last && *last == value) {
                        return;
                    }
                    last = value;
                    downstream(value);
                });
        });
    }

    template <class F>
    auto map(F transform) const -> Publisher<std::decay_t<std::invoke_result_t<F&, const T&>>>
    {
        using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
        return Publisher<U>([upstream = *this, transform](typename Publisher<U>::Callback downstream) {
            return upstream.sink([transform, downstream = std::move(downstream)](const T& value) mutable {
                downstream(transform(value));
            });
        });
    }

private:
    std::shared_ptr<const SubscribeFunction> subscribe_;
};

// The latest values of all inputs, emitted once every input has delivered a value and then
// after every value of any input (an empty list emits one empty vector on subscription).
template <class T>
Publisher<std::vector<T>> combineLatest(std::vector<Publisher<T>> inputs)
{
    using Callback = typename Publisher<std::vector<T>>::Callback;
    return Publisher<std::vector<T>>([inputs = std::move(inputs)](Callback downstream) {
        struct State {
            std::vector<std::optional<T>> latest;
            std::size_t missing;
            Callback downstream;
        };
        auto state = std::make_shared<State>(
            State{std::vector<std::optional<T>>(inputs.size()), inputs.size(), std::move(downstream)});
        if (inputs.empty()) {
            state->downstream({});
            return Subscription();
        }
        std::vector<Subscription> subscriptions;
        subscriptions.reserve(inputs.size());
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            subscriptions.push_back(inputs[index].sink([state, index](const T& value) {
                if (!state->latest[index]) {
                    --state->missing;
                }
                state->latest[index] = value;
                if (state->missing > 0) {
                    return;
                }
                std::vector<T> values;
                values.reserve(state->latest.size());
                for (const std::optional<T>& latest : state->latest) {
                    values.push_back(*latest);
                }
                state->downstream(values);
            }));
        }
        return Subscription([subscriptions = std::move(subscriptions)]() mutable { subscriptions.clear(); });
    });
}

namespace detail {

template <class... Ts, std::size_t... Index>
Publisher<std::tuple<Ts...>> combineLatestTuple(std::index_sequence<Index...>, const Publisher<Ts>&... inputs)
{
    using Element = std::variant<Ts...>;
    std::vector<Publisher<Element>> erased{
        inputs.map([](const Ts& value) { return Element(std::in_place_index<Index>, value); })...};
    return combineLatest(std::move(erased)).map([](const std::vector<Element>& values) {
        return std::tuple<Ts...>(std::get<Index>(values[Index])...);
    });
}

// The subscriber list and current value behind the subjects. A subscriber added during a
// delivery also gets the rest of that delivery; one cancelled during a delivery is skipped
// from then on and released once no delivery is running. Every call that delivers keeps the
// core alive until it returns, so a subscriber may destroy the subject that owns it.
template <class T>
class SubjectCore : public std::enable_shared_from_this<SubjectCore<T>> {
public:
    using Callback = typename Publisher<T>::Callback;

    SubjectCore() = default;
    explicit SubjectCore(T current) : current_(std::move(current)) {}

    const std::optional<T>& current() const { return current_; }

    // Delivers `value` and keeps nothing.
    void send(const T& value)
    {
        const auto self = this->shared_from_this();
        deliver(value);
    }
    // Stores `value` as the current value, then delivers it.
    void storeThenSend(T value)
    {
        const auto self = this->shared_from_this();
        current_ = value;
        deliver(value);
    }
    // Delivers `value` while the old value is still current, then stores it.
    void sendThenStore(T value)
    {
        const auto self = this->shared_from_this();
        deliver(value);
        current_ = std::move(value);
    }

    // A publisher over this core; with a current value, each subscription gets it first.
    Publisher<T> publisher()
    {
        return Publisher<T>(
            [core = this->shared_from_this()](Callback callback) { return core->subscribe(std::move(callback)); });
    }

private:
    struct Subscriber {
        Callback callback;
        bool active = true;
    };

    class DeliveryScope {
    public:
        explicit DeliveryScope(SubjectCore& core) : core_(core) { ++core_.deliveries_; }
        ~DeliveryScope()
        {
            --core_.deliveries_;
            core_.releaseCancelled();
        }
        DeliveryScope(const DeliveryScope&) = delete;
        DeliveryScope& operator=(const DeliveryScope&) = delete;

    private:
        SubjectCore& core_;
    };

    // With the core held alive by the caller.
    void deliver(const T& value)
    {
        DeliveryScope scope(*this);
        // By index: subscribers added by a callback grow the list during the loop.
        for (std::size_t index = 0; index < subscribers_.size(); ++index) {
            const std::shared_ptr<Subscriber> subscriber = subscribers_[index];
            if (subscriber->active) {
                subscriber->callback(value);
            }
        }
    }

    Subscription subscribe(Callback callback)
    {
        const auto self = this->shared_from_this();
        auto subscriber = std::make_shared<Subscriber>(Subscriber{std::move(callback)});
        subscribers_.push_back(subscriber);
        Subscription subscription([weak = this->weak_from_this(), subscriber] {
            subscriber->active = false;
            if (auto core = weak.lock()) {
                core->releaseCancelled();
            }
        });
        if (current_) {
            const T value = *current_;
            DeliveryScope scope(*this);
            subscriber->callback(value);
        }
        return subscription;
    }

    void releaseCancelled()
    {
        if (deliveries_ != 0) {
            return;
        }
        if (std::ranges::all_of(subscribers_, [](const auto& subscriber) { return subscriber->active; })) {
            return;
        }
        // The released callbacks are destroyed after the list is whole again: their captures'
        // destructors may cancel or add subscriptions of this core.
        std::vector<std::shared_ptr<Subscriber>> kept;
        std::vector<std::shared_ptr<Subscriber>> released;
        for (std::shared_ptr<Subscriber>& subscriber : subscribers_) {
            (subscriber->active ? kept : released).push_back(std::move(subscriber));
        }
        subscribers_.swap(kept);
    }

    std::vector<std::shared_ptr<Subscriber>> subscribers_;
    std::optional<T> current_;
    int deliveries_ = 0;
};

}  // namespace detail

// The latest values of two or more publishers of different types, as a tuple.
template <class... Ts>
requires(sizeof...(Ts) >= 2) Publisher<std::tuple<Ts...>> combineLatest(const Publisher<Ts>&... inputs)
{
    return detail::combineLatestTuple(std::index_sequence_for<Ts...>{}, inputs...);
}

}  // namespace quillora::foundation
