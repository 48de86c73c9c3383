#pragma once

// The contract every suggestion engine keeps, as a typed GoogleTest suite that each engine's
// tests instantiate with a small fixture of their own:
//
//     struct LocalEngineContractFixture {
//         // Makes the engine; called once, with the suite's virtual-time executor current.
//         std::shared_ptr<SuggestionGenerating> makeEngine();
//         // The engine's next unit of work (a generation, or whatever a cache reset does)
//         // fails inside with this error.
//         void failNextWorkWith(std::exception_ptr error);
//         // The texts the engine's next generations produce, each the text so far.
//         void producePartialTexts(std::vector<std::string> texts);
//         // Optional: a request the engine serves (else a plain prose request).
//         SuggestionRequest request();
//         // Optional: runs the executor until `done` holds (else timers and work of other
//         // threads in turn; see driveEngineUntil).
//         void drive(foundation::VirtualTimeExecutor& executor, const std::function<bool()>& done);
//     };
//     INSTANTIATE_TYPED_TEST_SUITE_P(LocalEngine, SuggestionEngineContract, LocalEngineContractFixture);
//
// The suite checks that only SuggestionClientError leaves either generate, that one raised
// inside leaves unchanged, that the partial-text callback runs only on the main thread and
// only while the call runs, that a false answer stops the deliveries, and that the cache reset
// never throws. Each check makes fresh fixtures under an executor of its own.

#include <array>
#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/SuggestionGenerating.h"
#include "foundation/VirtualTimeExecutor.h"

namespace quillora {

template <class F>
concept SuggestionEngineContractFixture = std::default_initializable<F> &&
    requires(F fixture, std::exception_ptr error, std::vector<std::string> texts)
{
    {
        fixture.makeEngine()
        } -> std::convertible_to<std::shared_ptr<SuggestionGenerating>>;
    fixture.failNextWorkWith(error);
    fixture.producePartialTexts(texts);
};

enum class EngineContractCheck {
    onlyClientErrorsLeaveGenerate,
    clientErrorsLeaveUnchanged,
    partialTextsOnTheMainThreadWhileTheCallRuns,
    falseAnswerStopsTheDeliveries,
    cacheResetNeverThrows,
};

inline constexpr std::array<EngineContractCheck, 5> allEngineContractChecks{
    EngineContractCheck::onlyClientErrorsLeaveGenerate,
    EngineContractCheck::clientErrorsLeaveUnchanged,
    EngineContractCheck::partialTextsOnTheMainThreadWhileTheCallRuns,
    EngineContractCheck::falseAnswerStopsTheDeliveries,
    EngineContractCheck::cacheResetNeverThrows,
};

std::ostream& operator<<(std::ostream& stream, EngineContractCheck check);

// One engine made by a fixture, with the fixture's scripting hooks.
struct EngineContractSubject {
    // Keeps the fixture (and what the engine borrows from it) alive longest.
    std::shared_ptr<void> owner;
    std::shared_ptr<SuggestionGenerating> engine;
    std::function<void(std::exception_ptr)> failNextWorkWith;
    std::function<void(std::vector<std::string>)> producePartialTexts;
    SuggestionRequest request;
    std::function<void(foundation::VirtualTimeExecutor&, const std::function<bool()>&)> drive;
};

// Called with a fresh executor current; makes a fresh fixture and its engine.
using EngineContractSubjectFactory = std::function<EngineContractSubject()>;

// Runs one check over engines of the factory; failure names what the engine did wrong.
::testing::AssertionResult checkEngineContract(EngineContractCheck check, const EngineContractSubjectFactory& factory);

// The default driving: runs due work, then the next timer, and when neither is left waits
// (at most 10 seconds of real time) for work that other threads post, until `done` holds.
void driveEngineUntil(foundation::VirtualTimeExecutor& executor, const std::function<bool()>& done);

// A plain prose request, for fixtures that do not give their own.
SuggestionRequest engineContractRequest();

template <SuggestionEngineContractFixture F>
EngineContractSubject makeEngineContractSubject()
{
    auto fixture = std::make_shared<F>();
    EngineContractSubject subject{.owner = fixture, .engine = fixture->makeEngine()};
    subject.failNextWorkWith = [fixture = fixture.get()](std::exception_ptr error) {
        fixture->failNextWorkWith(std::move(error));
    };
    subject.producePartialTexts = [fixture = fixture.get()](std::vector<std::string> texts) {
        fixture->producePartialTexts(std::move(texts));
    };
    if constexpr (requires { fixture->request(); }) {
        subject.request = fixture->request();
    } else {
        subject.request = engineContractRequest();
    }
    if constexpr (requires(foundation::VirtualTimeExecutor & executor, const std::function<bool()>& done) {
                      fixture->drive(executor, done);
                  }) {
        subject.drive = [fixture = fixture.get()](foundation::VirtualTimeExecutor& executor,
                                                  const std::function<bool()>& done) {
            fixture->drive(executor, done);
        };
    } else {
        subject.drive = driveEngineUntil;
    }
    return subject;
}

template <SuggestionEngineContractFixture F>
::testing::AssertionResult checkEngineContract(EngineContractCheck check)
{
    return checkEngineContract(check, makeEngineContractSubject<F>);
}

// The checks an engine's fixture fails, in the order of allEngineContractChecks.
template <SuggestionEngineContractFixture F>
std::vector<EngineContractCheck> engineContractViolations()
{
    std::vector<EngineContractCheck> violations;
    for (const EngineContractCheck check : allEngineContractChecks) {
        if (!checkEngineContract<F>(check)) {
            violations.push_back(check);
        }
    }
    return violations;
}

template <class Fixture>
class SuggestionEngineContract : public ::testing::Test {
};

TYPED_TEST_SUITE_P(SuggestionEngineContract);

TYPED_TEST_P(SuggestionEngineContract, OnlySuggestionClientErrorsLeaveGenerate)
{
    EXPECT_TRUE(checkEngineContract<TypeParam>(EngineContractCheck::onlyClientErrorsLeaveGenerate));
}

TYPED_TEST_P(SuggestionEngineContract, SuggestionClientErrorsLeaveUnchanged)
{
    EXPECT_TRUE(checkEngineContract<TypeParam>(EngineContractCheck::clientErrorsLeaveUnchanged));
}

TYPED_TEST_P(SuggestionEngineContract, PartialTextsReachTheMainThreadOnlyWhileTheCallRuns)
{
    EXPECT_TRUE(checkEngineContract<TypeParam>(EngineContractCheck::partialTextsOnTheMainThreadWhileTheCallRuns));
}

TYPED_TEST_P(SuggestionEngineContract, AFalseAnswerStopsTheDeliveries)
{
    EXPECT_TRUE(checkEngineContract<TypeParam>(EngineContractCheck::falseAnswerStopsTheDeliveries));
}

TYPED_TEST_P(SuggestionEngineContract, TheCacheResetNeverThrows)
{
    EXPECT_TRUE(checkEngineContract<TypeParam>(EngineContractCheck::cacheResetNeverThrows));
}

REGISTER_TYPED_TEST_SUITE_P(SuggestionEngineContract, OnlySuggestionClientErrorsLeaveGenerate,
                            SuggestionClientErrorsLeaveUnchanged, PartialTextsReachTheMainThreadOnlyWhileTheCallRuns,
                            AFalseAnswerStopsTheDeliveries, TheCacheResetNeverThrows);

}  // namespace quillora
