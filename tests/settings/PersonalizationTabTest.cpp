#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KeyringAccess.h"
#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "core/WritingStyleRules.h"
#include "foundation/VirtualTimeExecutor.h"
#include "personalization/EncryptedWritingHistoryStore.h"
#include "personalization/LocalPersonalizationStore.h"
#include "settings/SettingsView.h"
#include "settings/controls/TagsInputView.h"
#include "settings/tabs/DictionaryMemorySection.h"
#include "settings/tabs/PersonalizationTab.h"
#include "support/RecordingUserDefaults.h"
#include "support/SettingsViewFixture.h"

namespace quillora {
namespace {

using testing::RecordingUserDefaults;
using Write = RecordingUserDefaults::Write;

class PersonalizationTabModel : public ::testing::Test {
protected:
    PersonalizationTabModel() : settings(defaults) { defaults.clearWrites(); }

    // The tag editor as the "Profile" section wires it: every written list goes to the store.
    TagsInputView rulesEditor()
    {
        return TagsInputView([this] { return settings.writingStyleRules.value(); },
                             [this](const std::vector<std::string>& rules) { settings.setWritingStyleRules(rules); },
                             std::string(PersonalizationTab::styleRulesPlaceholder), writingStyleRuleProblem);
    }

    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    RecordingUserDefaults defaults;
    SuggestionSettingsModel settings;
};

TEST_F(PersonalizationTabModel, PickersOfferTheirOptionsInOrder)
{
    std::vector<std::string_view> lengths;
    for (const auto& option : PersonalizationTab::lengthOptions) {
        lengths.push_back(option.label);
    }
    EXPECT_EQ(lengths, (std::vector<std::string_view>{"Short", "Medium", "Long"}));

    std::vector<std::string_view> contexts;
    for (const auto& option : writingContextOptions()) {
        contexts.push_back(option.label);
    }
    EXPECT_EQ(contexts, (std::vector<std::string_view>{"Automatic", "General writing", "Email/reply", "Chat/message",
                                                       "Notes/docs", "Code/editor", "Editor chat", "Code comment",
                                                       "Terminal prompt", "Prompt writing", "Support reply",
                                                       "Marketing/social", "Multilingual"}));
    EXPECT_EQ(writingContextOptions().front().value, std::nullopt);

    std::vector<std::string_view> languages;
    for (const auto& option : writingLanguageOptions()) {
        languages.push_back(option.label);
    }
    EXPECT_EQ(languages, (std::vector<std::string_view>{
                             "Automatic", "English", "Arabic", "French", "Spanish", "German", "Italian", "Portuguese",
                             "Dutch", "Danish", "Norwegian", "Swedish", "Turkish", "Chinese (Simplified)",
                             "Chinese (Traditional)", "Japanese", "Korean", "Vietnamese", "Hinglish"}));
}

TEST_F(PersonalizationTabModel, CaptionsFollowTheStoreAndTheSelectedOptionWritesNothing)
{
    auto shown = personalizationSection(settings);
    EXPECT_EQ(shown.writingContextCaption, "Automatic chooses a mode from the app, field, and surrounding text.");
    EXPECT_EQ(shown.writingLanguageCaption,
              "Automatic matches the language already around the caret. Choose a language when you want Quillora to "
              "prefer it for ambiguous starts.");

    settings.setContextModeOverride(SuggestionContextMode::codeCommentDocstring);
    settings.setWritingLanguagePreference(SuggestionLanguagePreference::chineseSimplified);
    shown = personalizationSection(settings);
    EXPECT_EQ(shown.writingContextCaption,
              "Quillora will prefer Code comment everywhere unless an app profile overrides it.");
    EXPECT_EQ(shown.writingLanguageCaption,
              "Quillora will prefer Chinese (Simplified) while still matching clearly different text instead of "
              "translating it.");

    defaults.clearWrites();
    settings.setSelectedWordCountPreset(shown.length);
    settings.setContextModeOverride(shown.writingContext);
    settings.setWritingLanguagePreference(shown.writingLanguage);
    EXPECT_TRUE(defaults.writes().empty());
}

TEST_F(PersonalizationTabModel, ProfileCounterSuggestionsAndClearFollowTheRules)
{
    auto shown = profileSection(settings);
    EXPECT_EQ(shown.counter, "0/10");
    EXPECT_FALSE(shown.showsClear);
    ASSERT_EQ(shown.suggestions.size(), 10U);
    for (const auto& button : shown.suggestions) {
        EXPECT_TRUE(button.isEnabled) << button.title;
    }

    settings.setWritingStyleRules({"use british spelling", "Write concisely", "Be kind"});
    shown = profileSection(settings);
    EXPECT_EQ(shown.counter, "3/10");
    EXPECT_TRUE(shown.showsClear);
    for (const auto& button : shown.suggestions) {
        const bool stored = button.title == "Use British spelling" || button.title == "Write concisely";
        EXPECT_EQ(button.isEnabled, !stored) << button.title;
    }

    settings.setWritingStyleRules({});
    EXPECT_EQ(profileSection(settings).counter, "0/10");
    EXPECT_FALSE(profileSection(settings).showsClear);
}

TEST_F(PersonalizationTabModel, RulesAreStoredAsTheStoreCleansThemAndOnesItWouldCutOrDropAreRefusedWithTheirReason)
{
    TagsInputView editor = rulesEditor();
    EXPECT_NE(PersonalizationTab::styleRulesCaption.find("at most 72 characters"), std::string_view::npos);
    editor.setInputText("- Use   British  spelling ");
    EXPECT_EQ(editor.inputProblem(), std::nullopt);
    editor.commitTagInput();
    EXPECT_EQ(settings.writingStyleRules.value(), std::vector<std::string>{"Use British spelling"});

    // A rule the store would cut stays typed, with the reason, and nothing is stored.
    const std::string hundred = std::string(71, 'a') + " " + std::string(28, 'b');
    editor.setInputText(hundred);
    EXPECT_EQ(editor.inputProblem(), "A rule can have at most 72 characters; this one has 100. Shorten it to add it.");
    defaults.clearWrites();
    editor.commitTagInput();
    EXPECT_EQ(settings.writingStyleRules.value(), std::vector<std::string>{"Use British spelling"});
    EXPECT_EQ(editor.inputText(), hundred);
    EXPECT_TRUE(defaults.writes().empty());

    std::vector<std::string> ten;
    for (int index = 0; index < 10; ++index) {
        ten.push_back("Rule " + std::to_string(index));
    }
    settings.setWritingStyleRules(ten);
    defaults.clearWrites();
    settings.addWritingStyleRule(std::string(PersonalizationTab::suggestedStyleRules[0]));
    editor.setInputText("Another rule,");
    EXPECT_EQ(editor.inputText(), "Another rule");
    EXPECT_EQ(editor.inputProblem(), "There are 10 rules already, the most there can be. Remove one to add another.");
    EXPECT_EQ(settings.writingStyleRules.value(), ten);
    const auto shown = profileSection(settings);
    EXPECT_EQ(shown.counter, "10/10");
    for (const auto& button : shown.suggestions) {
        EXPECT_FALSE(button.isEnabled) << button.title << " with the list full";
    }
    EXPECT_TRUE(defaults.writes().empty());
}

// The "Dictionary & Memory" section against the real stores over the in-memory keychain.
class DictionaryMemoryModel : public ::testing::Test {
protected:
    DictionaryMemoryPresentation shown() const { return *dictionaryMemorySection(*view); }
    void fillForm(const std::string& trigger, const std::string& replacement, const std::string& note)
    {
        view->updateState([&](SettingsViewState& form) {
            form.dictionaryTrigger = trigger;
            form.dictionaryReplacement = replacement;
            form.dictionaryNote = note;
        });
    }

    testing::SettingsViewFixture fixture;
    LocalPersonalizationStore& personalization = *fixture.personalization;
    EncryptedWritingHistoryStore& history = *fixture.writingHistory;
    RecordingUserDefaults& personalizationDefaults = fixture.personalizationDefaults;
    RecordingUserDefaults& historyDefaults = fixture.historyDefaults;
    std::unique_ptr<SettingsView> view = fixture.makeView(SettingsTab::personalization);
};

TEST_F(DictionaryMemoryModel, SwitchesWriteTheirStoresAndLearningIsDimmedWhilePersonalizationIsOff)
{
    personalization.setLearnsFromAcceptedCompletions(false);
    personalization.setEnabled(false);
    history.setEnabled(false);
    EXPECT_EQ(personalizationDefaults.writes(), (std::vector<Write>{{"quilloraPersonalizationLearnAccepted", false},
                                                                    {"quilloraPersonalizationEnabled", false}}));
    EXPECT_EQ(historyDefaults.writes(), (std::vector<Write>{{"quilloraWritingHistoryEnabled", false}}));
    auto section = shown();
    EXPECT_FALSE(section.isLearnSwitchEnabled);
    EXPECT_FALSE(section.learnsFromAcceptedCompletions);
    EXPECT_FALSE(section.isWritingHistoryEnabled);

    personalization.setEnabled(true);
    section = shown();
    EXPECT_TRUE(section.isLearnSwitchEnabled);
    EXPECT_FALSE(section.learnsFromAcceptedCompletions) << "keeps its value";
}

TEST_F(DictionaryMemoryModel, AKeyringOutOfReachIsSaidAndItsButtonAsksTheDesktopOnce)
{
    // The store shares the fixture's credentials; the desktop's prompt is answered on the spot.
    const std::shared_ptr<const SecureCredentialStore> credentials(std::shared_ptr<void>(), &fixture.credentials);
    const auto access = KeyringAccess::create(credentials, [](std::function<void()> work) { work(); });
    SettingsView::Services services = fixture.services();
    services.keyringAccess = access;
    SettingsView keyringView(services, SettingsTab::personalization, fixture.platform());
    EXPECT_FALSE(dictionaryMemorySection(keyringView)->keyring);

    fixture.keychain.setLocked(true);
    access->reportKeyUnavailable();
    fixture.desktop.executor.runUntilIdle();
    const std::optional<KeyringNotice> notice = dictionaryMemorySection(keyringView)->keyring;
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->action, "Unlock Keyring");
    EXPECT_EQ(fixture.keychain.promptCount(), 0);

    keyringView.openKeyring();
    EXPECT_TRUE(fixture.desktop.executor.runUntil([&] { return !access->problem().value(); }));
    EXPECT_EQ(fixture.keychain.promptCount(), 1);
    EXPECT_FALSE(dictionaryMemorySection(keyringView)->keyring);
}

TEST_F(DictionaryMemoryModel, TheAddButtonNeedsATriggerAndAReplacementButNoNote)
{
    struct Case {
        std::string trigger, replacement, note;
        bool enabled;
    };
    for (const Case& c : {Case{"", "x", "", false}, Case{"  \n", "x", "", false}, Case{"sig", " ", "n", false},
                          Case{"sig", "Best", "", true}, Case{"sig", "Best", "   ", true}}) {
        fillForm(c.trigger, c.replacement, c.note);
        EXPECT_EQ(shown().isAddEntryEnabled, c.enabled) << "[" << c.trigger << "][" << c.replacement << "]";
    }
    EXPECT_EQ(DictionaryMemorySection::replacementPlaceholder().rfind("Replacement, e.g. ", 0), 0U);
    EXPECT_NE(DictionaryMemorySection::replacementPlaceholder().find('@'), std::string::npos);
}

TEST_F(DictionaryMemoryModel, AddingEmptiesTheFormAlsoWhenAnExistingEntryWasUpdated)
{
    const SettingsViewState empty = view->state();
    fillForm("my email", "me@example.com", "");
    view->addDictionaryEntry();
    EXPECT_EQ(view->state(), empty);

    fillForm("My Email", "work@example.com", "work");
    view->addDictionaryEntry();
    EXPECT_EQ(view->state(), empty);

    const auto rows = shown().entries;
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].trigger, "my email") << "keeps its spelling";
    EXPECT_EQ(rows[0].replacement, "work@example.com");
    EXPECT_EQ(rows[0].note, "work");
    EXPECT_EQ(rows[0].removeHelp, "Remove my email");

    personalization.deleteDictionaryEntry(rows[0].id);
    EXPECT_TRUE(shown().entries.empty());
}

TEST_F(DictionaryMemoryModel, ShowsTheFirstEightLearnedPhrasesAndForgetsAPhraseInEveryApplication)
{
    std::vector<LearnedPhrase> phrases;
    for (int index = 0; index < 11; ++index) {
        phrases.push_back({.phrase = "phrase " + std::to_string(index), .count = 20 - index});
    }
    phrases.insert(phrases.begin() + 1, {.phrase = "phrase 0", .bundleIdentifier = "com.apple.mail", .count = 19});
    personalization.setLearnedPhrases(phrases);

    auto rows = shown().learnedPhrases;
    ASSERT_EQ(rows.size(), 8U);
    EXPECT_EQ(rows[0], (LearnedPhraseRow{"phrase 0", "20x"}));
    EXPECT_EQ(rows[1], (LearnedPhraseRow{"phrase 0", "19x"}));

    personalization.deleteLearnedPhrase(rows[0].phrase);
    EXPECT_EQ(personalization.learnedPhrases().value().size(), 10U);
    EXPECT_EQ(shown().learnedPhrases.front().phrase, "phrase 1");

    personalization.clearLearnedPhrases();
    EXPECT_TRUE(shown().learnedPhrases.empty());
}

}  // namespace
}  // namespace quillora
