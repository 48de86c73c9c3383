#include "support/desktop/ShownSuggestionWatch.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "support/desktop/GhostPanelWatch.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {

// One event as it came, kept without asking anything while the library dispatches it.
struct ShownSuggestionWatch::Heard {
    long long at = 0;
    std::string type;
    int detail1 = 0;
    int detail2 = 0;
    std::string text;
    AtspiAccessible* source = nullptr;
};

namespace {

constexpr const char* textChanged = "object:text-changed";
constexpr const char* showingChanged = "object:state-changed:showing";

std::string keyOf(AtspiAccessible* object)
{
    const char* bus = object->parent.app != nullptr ? object->parent.app->bus_name : "";
    return std::string(bus != nullptr ? bus : "") + " " + (object->parent.path != nullptr ? object->parent.path : "");
}

bool isBlank(char character) { return std::isspace(static_cast<unsigned char>(character)) != 0; }

}  // namespace

std::u32string utf32(std::string_view text)
{
    std::u32string out;
    for (std::size_t index = 0; index < text.size();) {
        const auto byte = static_cast<unsigned char>(text[index]);
        const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t scalar = length == 1 ? byte : byte & (0x3F >> (length - 1));
        for (int more = 1; more < length && index + more < text.size(); ++more) {
            scalar = (scalar << 6) | (static_cast<unsigned char>(text[index + more]) & 0x3F);
        }
        out += scalar;
        index += length;
    }
    return out;
}

std::string utf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t scalar : text) {
        if (scalar < 0x80) {
            out += static_cast<char>(scalar);
        } else if (scalar < 0x800) {
            out += static_cast<char>(0xC0 | (scalar >> 6));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        } else if (scalar < 0x10000) {
            out += static_cast<char>(0xE0 | (scalar >> 12));
            out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (scalar >> 18));
            out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (scalar & 0x3F));
        }
    }
    return out;
}

ShownSuggestionWatch::ShownSuggestionWatch(int programProcessIdentifier) : program_(programProcessIdentifier)
{
    atspi_init();
    atspi_set_timeout(2000, 2000);
    AtspiEventListener* listener =
        atspi_event_listener_new([](AtspiEvent* event, void* self) { onEvent(event, self); }, this, nullptr);
    atspi_event_listener_register(listener, textChanged, nullptr);
    atspi_event_listener_register(listener, showingChanged, nullptr);
    listener_ = listener;
}

ShownSuggestionWatch::~ShownSuggestionWatch()
{
    auto* listener = static_cast<AtspiEventListener*>(listener_);
    atspi_event_listener_deregister(listener, textChanged, nullptr);
    atspi_event_listener_deregister(listener, showingChanged, nullptr);
    g_object_unref(listener);
    for (Heard& heard : heard_) {
        if (heard.source != nullptr) {
            g_object_unref(heard.source);
        }
    }
}

void ShownSuggestionWatch::onEvent(void* raw, void* self)
{
    auto* event = static_cast<AtspiEvent*>(raw);
    auto& watch = *static_cast<ShownSuggestionWatch*>(self);
    if (event->source != nullptr && event->type != nullptr) {
        Heard heard{GhostPanelWatch::now(), event->type, event->detail1,
                    event->detail2,         {},          static_cast<AtspiAccessible*>(g_object_ref(event->source))};
        if (G_VALUE_HOLDS_STRING(&event->any_data) && g_value_get_string(&event->any_data) != nullptr) {
            heard.text = g_value_get_string(&event->any_data);
        }
        watch.heard_.push_back(std::move(heard));
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void ShownSuggestionWatch::resolve()
{
    for (; resolved_ < heard_.size(); ++resolved_) {
        Heard& heard = heard_[resolved_];
        const std::string key = keyOf(heard.source);
        auto known = panels_.find(key);
        if (known == panels_.end()) {
            // The bus names the process; only the program is asked what the object is.
            const guint process = atspi_accessible_get_process_id(heard.source, nullptr);
            const bool panel = static_cast<int>(process) == program_ &&
                               atspi_accessible_get_role(heard.source, nullptr) == ATSPI_ROLE_TOOL_TIP;
            known = panels_.emplace(key, panel).first;
        }
        g_object_unref(std::exchange(heard.source, nullptr));
        if (!known->second) {
            continue;
        }
        const std::u32string changed = utf32(heard.text);
        const auto at = std::min<std::size_t>(static_cast<std::size_t>(std::max(heard.detail1, 0)), text_.size());
        const bool inserts = heard.type == std::string(textChanged) + ":insert";
        if (!heard.type.starts_with(showingChanged) && !inserts && heard.type != std::string(textChanged) + ":delete") {
            continue;
        }
        // A new text comes as the old one deleted and the new one inserted: one change.
        if (std::exchange(deleted_, false) && !inserts) {
            changes_.push_back({heard.at, utf8(text_), showing_});
        }
        if (heard.type.starts_with(showingChanged)) {
            showing_ = heard.detail1 != 0;
        } else if (inserts) {
            text_.insert(at, changed);
        } else {
            text_.erase(at, changed.size());
            deleted_ = true;
            continue;
        }
        changes_.push_back({heard.at, utf8(text_), showing_});
    }
}

const std::vector<ShownSuggestionChange>& ShownSuggestionWatch::changes()
{
    resolve();
    return changes_;
}

std::optional<std::string> ShownSuggestionWatch::shown()
{
    resolve();
    return showing_ && !text_.empty() ? std::optional(utf8(text_)) : std::nullopt;
}

std::optional<std::string> ShownSuggestionWatch::waitForShown(double seconds,
                                                              const std::function<bool(const std::string&)>& accept)
{
    std::optional<std::string> found;
    waitUntil(
        [&] {
            found = shown();
            return found && (!accept || accept(*found));
        },
        seconds);
    return found && (!accept || accept(*found)) ? found : std::nullopt;
}

std::optional<std::string> ShownSuggestionWatch::tookIn(long long pressedAt, const std::string& inserted, AcceptKey key)
{
    const std::vector<ShownSuggestionChange>& heard = changes();
    if (heard.empty()) {
        return std::nullopt;  // nothing heard yet, nothing taken in
    }
    const auto after = std::ranges::upper_bound(heard, pressedAt, {}, &ShownSuggestionChange::heardAt);
    for (auto at = after == heard.begin() ? after + 1 : after; at < heard.end(); ++at) {
        const ShownSuggestionChange& shownThen = *(at - 1);
        const bool tookIn = (shownThen.showing && !at->showing) ||
                            (at->text != shownThen.text && shownThen.text == inserted + at->text);
        if (tookIn && !inserted.empty() && acceptedChunk(shownThen.text, key) == inserted) {
            return shownThen.text;
        }
    }
    return std::nullopt;
}

std::string ShownSuggestionWatch::describe()
{
    std::string out;
    for (const ShownSuggestionChange& change : changes()) {
        out += " \"" + change.text + "\"" + (change.showing ? "" : " (hidden)");
    }
    return out.empty() ? " nothing" : out;
}

std::string acceptedChunk(const std::string& shown, AcceptKey key)
{
    std::size_t start = 0;
    while (start < shown.size() && isBlank(shown[start])) {
        ++start;
    }
    if (start == shown.size()) {
        return {};
    }
    if (key == AcceptKey::whole) {
        std::size_t end = shown.size();
        while (end > 0 && isBlank(shown[end - 1])) {
            --end;
        }
        return shown.substr(0, end);
    }
    const int words = key == AcceptKey::word ? 1 : 3;
    std::size_t cursor = start;
    for (int word = 1;; ++word) {
        while (cursor < shown.size() && !isBlank(shown[cursor])) {
            const char character = shown[cursor++];
            if (key == AcceptKey::phrase && std::string_view(".!?;:").find(character) != std::string_view::npos) {
                return shown.substr(0, cursor);
            }
        }
        const std::size_t wordEnd = cursor;
        if (cursor == shown.size() || word == words) {
            return shown.substr(0, wordEnd);
        }
        while (cursor < shown.size() && isBlank(shown[cursor])) {
            if (shown[cursor] == '\n') {
                return shown.substr(0, wordEnd);
            }
            ++cursor;
        }
        if (cursor == shown.size()) {
            return shown.substr(0, wordEnd);
        }
    }
}

}  // namespace quillora::testing
