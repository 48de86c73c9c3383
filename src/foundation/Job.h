#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace quillora::foundation {

// A move-only callable without arguments or result: a unit of work handed to an executor.
// Unlike std::function it can own move-only state (a suspended task, a subscription), so
// destroying a job that never ran releases whatever it owns.
class Job {
public:
    Job() = default;

    template <class F>
    requires(!std::same_as<std::decay_t<F>, Job> && std::invocable<std::decay_t<F>&>)
        Job(F&& function)  // NOLINT(google-explicit-constructor): jobs are written as lambdas
        : impl_(std::make_unique<Model<std::decay_t<F>>>(std::forward<F>(function)))
    {
    }

    Job(Job&&) noexcept = default;
    Job& operator=(Job&&) noexcept = default;

    explicit operator bool() const noexcept { return impl_ != nullptr; }

    // Runs the job. Precondition: the job is not empty.
    void operator()() { impl_->call(); }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual void call() = 0;
    };
    template <class F>
    struct Model final : Concept {
        explicit Model(F&& f) : function(std::move(f)) {}
        explicit Model(const F& f) : function(f) {}
        void call() override { function(); }
        F function;
    };

    std::unique_ptr<Concept> impl_;
};

}  // namespace quillora::foundation
