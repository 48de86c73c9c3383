// The local suggestion engine end to end: requests from the real request factory, the real
// runtime manager and core on the corpus bigram model, the output checks and the Hunspell
// spell checker.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/SuggestionConfiguration.h"
#include "core/SuggestionSettingsSnapshot.h"
#include "foundation/Text.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/LlamaSuggestionEngine.h"
#include "output/SystemWordRecognizer.h"
#include "platform/linux/Cld2LanguageRecognizer.h"
#include "platform/linux/HunspellSpellChecker.h"
#include "prompting/SuggestionRequestFactory.h"
#include "support/BigramTestModel.h"
#include "support/DebugOutputCapture.h"
#include "support/EnglishTestCorpus.h"
#include "support/FocusedFieldFixtures.h"
#include "support/ScriptedRuntimeMachine.h"

namespace quillora::testing {
namespace {

namespace text = foundation::text;
using foundation::Task;

// The field text before the caret that stops inside a corpus phrase, one word before its
// end, and that word.
struct PhraseCut {
    std::string before;
    std::string nextWord;
};

PhraseCut cutBeforeLastWord(const std::string& phrase)
{
    const size_t lastSpace = phrase.rfind(' ');
    return {"Hi Anna,\n\n" + phrase.substr(0, lastSpace), phrase.substr(lastSpace + 1)};
}

// The first run of letters of a text.
std::string firstWord(const std::string& value)
{
    const auto start = std::ranges::find_if(value, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    return {start,
            std::find_if(start, value.end(), [](char c) { return !std::isalpha(static_cast<unsigned char>(c)); })};
}

class LocalEngineEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::filesystem::exists("/usr/share/hunspell/en_US.dic")) {
            GTEST_SKIP() << "the en_US Hunspell dictionary (hunspell-en-us) is not installed";
        }
        // One runtime folder for the suite, so that the model's autocomplete profile is built once.
        runtimeFolder = new TemporaryDirectory;
        const std::filesystem::path installed = *runtimeFolder / "english-bigrams.gguf";
        std::error_code linkFailure;
        std::filesystem::create_hard_link(bigramTestModel(), installed, linkFailure);
        if (linkFailure) {
            std::filesystem::copy_file(bigramTestModel(), installed);
        }
    }
    static void TearDownTestSuite()
    {
        delete runtimeFolder;
        runtimeFolder = nullptr;
    }

    LocalEngineEndToEndTest()
    {
        if (runtimeFolder == nullptr) {
            return;
        }
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = runtimeFolder->path().string();
        manager = LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, machine.pressure);
        // The smallest runtime: 768 tokens of context, batches of 64, 2 threads.
        manager->updatePowerModes(false, true);
        engine = std::make_unique<LlamaSuggestionEngine>(manager);
    }
    ~LocalEngineEndToEndTest() override
    {
        if (manager) {
            manager->shutdownAndWait(10);
        }
        executor.discardPendingWork();
    }

    template <class T>
    T await(const Task<T>& task)
    {
        EXPECT_TRUE(executor.runUntil([&task] { return task.isFinished(); }, 300));
        return task.value();
    }

    // The request the application makes for a notes field holding `before`.
    SuggestionRequest requestFor(const std::string& before)
    {
        return await(SuggestionRequestFactory::buildRequest(fieldContext(before), SuggestionSettingsSnapshot{},
                                                            SuggestionConfiguration{}, std::nullopt, std::nullopt,
                                                            std::nullopt, {}))
            .request;
    }

    static TemporaryDirectory* runtimeFolder;
    foundation::VirtualTimeExecutor executor;
    ScriptedRuntimeMachine machine;
    platform::HunspellSpellChecker spellChecker{{"/usr/share/hunspell"}, platform::Locale("en_US")};
    platform::SpellChecker::Install spellCheckerInstall{spellChecker};
    platform::Cld2LanguageRecognizer languageRecognizer;
    platform::LanguageRecognizer::Install languageRecognizerInstall{languageRecognizer};
    std::shared_ptr<LlamaRuntimeManager> manager;
    std::unique_ptr<LlamaSuggestionEngine> engine;
};

TemporaryDirectory* LocalEngineEndToEndTest::runtimeFolder = nullptr;

TEST_F(LocalEngineEndToEndTest, AFieldInsideACommonPhraseGetsThePhrasesNextWord)
{
    // The real spell checker knows a correct word from a misspelling.
    EXPECT_FALSE(SystemWordRecognizer().hasGuesses("hello", "en"));
    EXPECT_TRUE(SystemWordRecognizer().hasGuesses("helo", "en"));

    for (const std::string& phrase : englishTestCorpusPhrases()) {
        const PhraseCut cut = cutBeforeLastWord(phrase);
        const SuggestionRequest request = requestFor(cut.before);
        const SuggestionResult result = await(engine->generate(request));
        EXPECT_EQ(result.suppressionReason, std::nullopt) << cut.before << " -> " << result.rawText;
        EXPECT_EQ(firstWord(result.text), cut.nextWord) << cut.before << " -> " << result.text;
        EXPECT_EQ(result.generation, request.generation);
    }
}

TEST_F(LocalEngineEndToEndTest, TheStreamingVariantFirstDeliversThePhrasesNextWord)
{
    const PhraseCut cut = cutBeforeLastWord(englishTestCorpusPhrases().front());
    std::vector<std::string> delivered;
    const SuggestionResult result = await(engine->generate(requestFor(cut.before), [&](const std::string& partial) {
        delivered.push_back(partial);
        return true;
    }));
    ASSERT_FALSE(delivered.empty()) << result.rawText;
    EXPECT_EQ(firstWord(delivered.front()), cut.nextWord) << delivered.front();
    EXPECT_TRUE(text::trimStart(delivered.front()).starts_with(cut.nextWord)) << delivered.front();
    EXPECT_EQ(result.suppressionReason, std::nullopt);
}

TEST_F(LocalEngineEndToEndTest, TheNextKeystrokeInTheFieldReusesTheSharedPromptPrefix)
{
    const PhraseCut cut = cutBeforeLastWord(englishTestCorpusPhrases().front());
    const SuggestionRequest first = requestFor(cut.before);
    const SuggestionRequest next = requestFor(cut.before + " h");
    (void)await(engine->generate(first));
    DebugOutputCapture output;
    const SuggestionResult result = await(engine->generate(next));
    const std::vector<std::string> lines = output.takeLines();

    const auto shared = std::ranges::mismatch(first.prompt, next.prompt).in1 - first.prompt.begin();
    ASSERT_GT(shared, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[Llama cache] hit: reusing " + std::to_string(shared) + " prompt bytes");
    EXPECT_FALSE(result.rawText.empty());
}

}  // namespace
}  // namespace quillora::testing
