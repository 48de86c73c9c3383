#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/desktop/QuilloraProgram.h"
#include "support/desktop/TestField.h"

namespace quillora::testing {

struct KeyboardSoakOptions {
    // Keys typed in all, over the toolkits' fields.
    int keys = 1000;
    unsigned int seed = 1;
    std::vector<TestFieldToolkit> toolkits{TestFieldToolkit::gtk, TestFieldToolkit::qt};
    // The pause after each key is drawn from this range.
    int shortestPauseMilliseconds = 20;
    int longestPauseMilliseconds = 200;
    // After a fifth of the words the user stops until a ghost appears, for this long at most.
    int thinkingPauseMilliseconds = 3000;
    // A key that reaches its field later than this after it was typed, less the time the field
    // waited for a processor meanwhile, counts as late.
    double keyDeadlineMilliseconds = 100;
};

// What became of the accept keys (Tab and Shift-Tab), each counted once.
struct AcceptKeyOutcomes {
    // Wrote the chunk of the text the ghost panel showed, at the caret; of them, how many were
    // pressed while no ghost was on the screen (a key kept for the next suggestion).
    int inserted = 0;
    int insertedWithoutGhost = 0;
    // Wrote something else than the chunk of any text shown around the key.
    int wrong = 0;
    // Reached the field; of them, how many while a ghost was on the screen.
    int passed = 0;
    int passedAtGhost = 0;
    // Kept from the field without writing anything, by the reason the program gave; of them,
    // how many while a ghost was on the screen.
    int swallowed = 0;
    int swallowedAtGhost = 0;
    // The ghost on the screen no longer fitted the field: keys typed after it last changed had
    // outdated it, or the program had already taken it down for a key typed an instant before
    // (faster than the screen follows). The key is kept from the field as one pressed at a ghost
    // that just went away is, and an accept decided on the field as the program last read it
    // fails closed when the field has moved on.
    int swallowedAtOutdatedGhost = 0;
    // At a ghost on the screen, the insertion found the field moved on (keys that came first, a
    // caret or focus elsewhere) and wrote nothing.
    int failedClosedAtGhost = 0;
    std::map<std::string, int> swallowedFor;
    // The program said nothing of them.
    int untold = 0;
};

// What a user's typing went through.
struct KeyboardSoakResult {
    int keysTyped = 0;
    // Tab and Shift-Tab presses, and how many of them inserted a suggestion.
    int acceptKeys = 0;
    int accepts = 0;
    AcceptKeyOutcomes outcomes;
    // Keys that should have reached their field but never did, in the field's own key log.
    int lostKeys = 0;
    // Keys that reached their field later than the deadline, one line each.
    std::vector<std::string> lateKeys;
    // Fields whose text at the end differs from the text the keys and the chunks shown make.
    std::vector<std::string> wrongTexts;
    // Accept keys that wrote another text than the chunk shown, that wrote nothing while a
    // ghost was on the screen, or that the program said nothing of: one line each.
    std::vector<std::string> wrongAccepts;
    std::vector<std::string> swallowedAtGhost;
    std::vector<std::string> untoldAcceptKeys;
    // The longest time from typing a key to its field getting it: how long the keyboard froze.
    double longestKeyDelayMilliseconds = 0;
    // From a typed character to the ghost text appearing, where it appeared before the next key.
    std::vector<double> keyToGhostMilliseconds;
    // What happened, key by key, for a failure's message.
    std::string transcript;

    bool passed() const
    {
        return lostKeys == 0 && lateKeys.empty() && wrongTexts.empty() && wrongAccepts.empty() &&
               swallowedAtGhost.empty() && untoldAcceptKeys.empty();
    }
    // The accept keys by outcome, a line each, for a summary.
    std::string outcomeSummary() const;
};

// Types into the test fields as a user does while `program` runs (started with
// "-quillora-debug" and "-quillora-private-diagnostics", so that it tells what each accept key
// did and why): for each toolkit a window of test fields whose Tab stays in the field; in its
// single-line, multi-line and password fields in turn, the opening words of the test corpus
// with typing mistakes, BackSpace, Left and Right, Return in the multi-line field, and Tab,
// Shift-Tab and Escape at random moments, Tab also the instant a ghost appears; after some
// words the user stops until a ghost appears. What the ghost panel showed is heard over AT-SPI
// as a screen reader hears it, and whether it was on the screen at each accept key is asked of
// the X server in the same instant as the key is pressed. At the end every accept key that
// inserted is checked against the text shown (the chunk of the text on the panel when the
// program took the key), the text of every field is compared with the text the keys and those
// chunks make, and the field's key log with the keys typed.
KeyboardSoakResult runKeyboardSoak(QuilloraProgram& program, const KeyboardSoakOptions& options);

}  // namespace quillora::testing
