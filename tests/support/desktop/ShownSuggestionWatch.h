#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::testing {

enum class AcceptKey { word, phrase, whole };

// The ghost panel after one change that assistive technology heard of.
struct ShownSuggestionChange {
    // When this process heard of it: the steady clock in microseconds, as GhostPanelWatch::now().
    long long heardAt = 0;
    // The panel's text and whether it shows, after the change.
    std::string text;
    bool showing = false;
};

// What the quillora program's ghost panel showed, heard over AT-SPI as a screen reader hears it:
// the tool tip of the program's application, its text changes (which carry the old and the new
// text) and its showing state, in the order the program made them. Never the program's own
// report. Listens from its construction, which should come well before the first ghost; the
// events arrive while GLib's default main context runs (waitUntil).
class ShownSuggestionWatch {
public:
    explicit ShownSuggestionWatch(int programProcessIdentifier);
    ~ShownSuggestionWatch();
    ShownSuggestionWatch(const ShownSuggestionWatch&) = delete;
    ShownSuggestionWatch& operator=(const ShownSuggestionWatch&) = delete;

    // Every change heard so far, oldest first. Telling the panel's events from others' asks the
    // bus and the program once per object, never while an event is dispatched.
    const std::vector<ShownSuggestionChange>& changes();
    // The text the panel shows as last heard; none while it does not show (or shows nothing).
    std::optional<std::string> shown();
    // Runs the main context until the panel is heard showing a text that `accept` takes (any
    // text when empty); that text, or none after `seconds`.
    std::optional<std::string> waitForShown(double seconds, const std::function<bool(const std::string&)>& accept = {});

    // The text the panel showed when the program took in an accept key pressed at `pressedAt`
    // (steady clock, microseconds) that wrote `inserted`: a text shown from the key on whose
    // chunk for `key` is `inserted`, right before the panel showed the rest of it or went away.
    // None when no such text was heard.
    std::optional<std::string> tookIn(long long pressedAt, const std::string& inserted, AcceptKey key);
    // Every change heard, one quoted text each, for a failure's message.
    std::string describe();

    struct Heard;

private:
    static void onEvent(void* event, void* self);
    void resolve();

    int program_ = 0;
    void* listener_ = nullptr;
    // A deque: the bus calls made while resolving dispatch events, which add to it.
    std::deque<Heard> heard_;
    std::size_t resolved_ = 0;
    // Whether an object (its bus name and path) is the program's panel.
    std::map<std::string, bool> panels_;
    std::vector<ShownSuggestionChange> changes_;
    std::u32string text_;
    bool showing_ = false;
    // A deletion heard, whose insertion may follow.
    bool deleted_ = false;
};

// The chunk of a shown suggestion that an accept key inserts, as the user reads it off the
// screen: Tab its leading blanks and first word; Shift-Tab its leading blanks and up to three
// words, ending after ".", "!", "?", ";" or ":" in a word or before a line break; the whole
// text without its trailing blanks. Empty when the text holds only blanks.
std::string acceptedChunk(const std::string& shown, AcceptKey key);

// UTF-8 text as Unicode scalars and back, for counting characters as a field does.
std::u32string utf32(std::string_view text);
std::string utf8(const std::u32string& text);

}  // namespace quillora::testing
