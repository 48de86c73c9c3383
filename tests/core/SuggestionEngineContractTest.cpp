// The engine contract suite against engines that keep the contract, and against engines that
// each break one rule of it.

#include "support/SuggestionEngineContract.h"
#include "support/FakeSuggestionEngine.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/SuggestionClientError.h"

namespace quillora {
namespace {

using foundation::Task;
using Check = EngineContractCheck;

// Implements generate(request) alone: streaming and the cache reset are the protocol's. The
// faulty engines below break one rule each on top of it.
class GenerateOnlyEngine : public SuggestionGenerating {
public:
    using SuggestionGenerating::generate;
    Task<SuggestionResult> generate(SuggestionRequest request) override { return fake.generate(std::move(request)); }

    FakeSuggestionEngine fake;
};

// Lets whatever its work throws escape.
class ForeignErrorEngine : public GenerateOnlyEngine {
public:
    Task<SuggestionResult> generate(SuggestionRequest request) override
    {
        return fake.unguardedWork(std::move(request), nullptr);
    }
    Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override
    {
        return fake.unguardedWork(std::move(request), std::move(onPartial));
    }
};

// Reports every failure as its own generationFailed, a SuggestionClientError included.
class WrappingEngine : public GenerateOnlyEngine {
public:
    Task<SuggestionResult> generate(SuggestionRequest request) override
    {
        return wrapping(fake.unguardedWork(std::move(request), nullptr));
    }
    Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override
    {
        return wrapping(fake.unguardedWork(std::move(request), std::move(onPartial)));
    }

private:
    static Task<SuggestionResult> wrapping(Task<SuggestionResult> work)
    {
        try {
            co_return co_await work;
        } catch (const std::exception& error) {
            throw SuggestionClientError::generationFailed(error.what());
        } catch (...) {
            throw SuggestionClientError::generationFailed("Generation failed.");
        }
    }
};

// Streams through the fake, with the partial-text callback passed through `relay`.
class RelayingEngine : public GenerateOnlyEngine {
public:
    using GenerateOnlyEngine::generate;
    Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override
    {
        return fake.generate(std::move(request), [this, onPartial = std::move(onPartial)](const std::string& text) {
            return relay(onPartial, text);
        });
    }

protected:
    virtual bool relay(const PartialHandler& onPartial, const std::string& text) = 0;
};

// Calls the partial-text callback from a thread of its own.
class OffMainThreadEngine : public RelayingEngine {
    bool relay(const PartialHandler& onPartial, const std::string& text) override
    {
        bool answer = true;
        std::thread([&] { answer = onPartial(text); }).join();
        return answer;
    }
};

// Goes on delivering when the callback answers false.
class DeafEngine : public RelayingEngine {
    bool relay(const PartialHandler& onPartial, const std::string& text) override
    {
        onPartial(text);
        return true;
    }
};

// Hands the final text over after it has returned the result.
class LateCallbackEngine : public GenerateOnlyEngine {
public:
    using GenerateOnlyEngine::generate;
    Task<SuggestionResult> generate(SuggestionRequest request, PartialHandler onPartial) override
    {
        return deliveringLater(fake.generate(std::move(request)), std::move(onPartial));
    }

private:
    static Task<SuggestionResult> deliveringLater(Task<SuggestionResult> work, PartialHandler onPartial)
    {
        SuggestionResult result = co_await work;
        foundation::MainExecutor::current().post([onPartial, text = result.text] { onPartial(text); });
        co_return result;
    }
};

// Lets the failure of dropping its cache escape.
class ThrowingResetEngine : public GenerateOnlyEngine {
public:
    Task<void> resetCachedState() override
    {
        throw std::runtime_error("The cache file is locked.");
        co_return;
    }
};

template <class Engine>
struct ContractFixture {
    std::shared_ptr<Engine> engine;

    std::shared_ptr<SuggestionGenerating> makeEngine()
    {
        engine = std::make_shared<Engine>();
        return engine;
    }
    FakeSuggestionEngine& scripted()
    {
        if constexpr (std::is_same_v<Engine, FakeSuggestionEngine>) {
            return *engine;
        } else {
            return engine->fake;
        }
    }
    void failNextWorkWith(std::exception_ptr error) { scripted().failNextWorkWith(std::move(error)); }
    void producePartialTexts(std::vector<std::string> texts) { scripted().producePartialTexts(std::move(texts)); }
};

using KeepingEngines = ::testing::Types<ContractFixture<FakeSuggestionEngine>, ContractFixture<GenerateOnlyEngine>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Keeping, SuggestionEngineContract, KeepingEngines);

TEST(SuggestionEngineContractSuite, CatchesEnginesThatBreakOneRule)
{
    EXPECT_EQ(engineContractViolations<ContractFixture<ForeignErrorEngine>>(),
              std::vector<Check>{Check::onlyClientErrorsLeaveGenerate});
    EXPECT_EQ(engineContractViolations<ContractFixture<WrappingEngine>>(),
              std::vector<Check>{Check::clientErrorsLeaveUnchanged});
    EXPECT_EQ(engineContractViolations<ContractFixture<OffMainThreadEngine>>(),
              std::vector<Check>{Check::partialTextsOnTheMainThreadWhileTheCallRuns});
    EXPECT_EQ(engineContractViolations<ContractFixture<LateCallbackEngine>>(),
              std::vector<Check>{Check::partialTextsOnTheMainThreadWhileTheCallRuns});
    EXPECT_EQ(engineContractViolations<ContractFixture<DeafEngine>>(),
              std::vector<Check>{Check::falseAnswerStopsTheDeliveries});
    EXPECT_EQ(engineContractViolations<ContractFixture<ThrowingResetEngine>>(),
              std::vector<Check>{Check::cacheResetNeverThrows});
}

TEST(SuggestionEngineContractSuite, SaysWhatTheEngineDidWrong)
{
    const ::testing::AssertionResult foreign =
        checkEngineContract<ContractFixture<ForeignErrorEngine>>(Check::onlyClientErrorsLeaveGenerate);
    EXPECT_NE(std::string(foreign.message()).find("generate let std::exception(\"The model file vanished.\") escape"),
              std::string::npos)
        << foreign.message();
    const ::testing::AssertionResult wrapped =
        checkEngineContract<ContractFixture<WrappingEngine>>(Check::clientErrorsLeaveUnchanged);
    EXPECT_NE(std::string(wrapped.message())
                  .find("turned SuggestionClientError.unavailable(\"The local model is not loaded.\") into "
                        "SuggestionClientError.generationFailed(\"The local model is not loaded.\")"),
              std::string::npos)
        << wrapped.message();
    const ::testing::AssertionResult late =
        checkEngineContract<ContractFixture<LateCallbackEngine>>(Check::partialTextsOnTheMainThreadWhileTheCallRuns);
    EXPECT_NE(std::string(late.message()).find("delivered after the call had returned"), std::string::npos)
        << late.message();
}

}  // namespace
}  // namespace quillora
