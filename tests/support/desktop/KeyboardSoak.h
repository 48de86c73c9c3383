#pragma once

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
    // A key that reaches its field later than this after it was typed counts as late.
    double keyDeadlineMilliseconds = 100;
};

// What a user's typing went through.
struct KeyboardSoakResult {
    int keysTyped = 0;
    // Tab and Shift-Tab presses, and how many of them inserted a suggestion.
    int acceptKeys = 0;
    int accepts = 0;
    // Keys that should have reached their field but never did, in the field's own key log.
    int lostKeys = 0;
    // Keys that reached their field later than the deadline, one line each.
    std::vector<std::string> lateKeys;
    // Fields whose text at the end differs from the text the keys and the accepts make.
    std::vector<std::string> wrongTexts;
    // The longest time from typing a key to its field getting it: how long the keyboard froze.
    double longestKeyDelayMilliseconds = 0;
    // From a typed character to the ghost text appearing, where it appeared before the next key.
    std::vector<double> keyToGhostMilliseconds;
    // What happened, key by key, for a failure's message.
    std::string transcript;

    bool passed() const { return lostKeys == 0 && lateKeys.empty() && wrongTexts.empty(); }
};

// Types into the test fields as a user does while `program` runs (started with
// "-quillora-debug" and "-quillora-private-diagnostics", so that it tells what each accept key
// did): for each toolkit a window of test fields whose Tab stays in the field; in its
// single-line, multi-line and password fields in turn, the opening words of the test corpus
// with typing mistakes, BackSpace, Left and Right, Return in the multi-line field, and Tab,
// Shift-Tab and Escape at random moments, Tab also the instant a ghost appears; after some
// words the user stops until a ghost appears. At the end the
// text of every field is compared with the text computed from the keys and the accepts the
// program reported, and the field's key log with the keys typed.
KeyboardSoakResult runKeyboardSoak(QuilloraProgram& program, const KeyboardSoakOptions& options);

}  // namespace quillora::testing
