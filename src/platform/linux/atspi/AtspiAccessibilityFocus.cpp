#include "platform/linux/atspi/AtspiAccessibilityParts.h"

#include "platform/linux/atspi/AtspiCaretHolder.h"

#include <unistd.h>

#include <algorithm>
#include <deque>

namespace quillora::platform {

namespace {

constexpr int focusSearchDepth = 32;
constexpr int focusSearchObjects = 2000;
constexpr double focusSearchSeconds = 0.05;
constexpr double focusSearchResumeSeconds = 2.0;
constexpr int focusSearchMatches = 8;
// Levels of embedded objects followed to the caret: a list in a quote in a table cell of an
// editor's page is still well within.
constexpr int caretHolderDepth = 8;

}  // namespace

// --- Windows

AtspiAccessible* AtspiAccessibility::activeFrame(Call& call, bool* marked)
{
    if (marked != nullptr) {
        *marked = false;
    }
    AtspiAccessible* root = call.application->root ? call.application->root.get() : call.object;
    const auto count = invoke(call, [&](GError** error) { return atspi_accessible_get_child_count(root, error); });
    if (!count) {
        return nullptr;
    }
    AtspiAccessible* showing = nullptr;
    for (gint index = 0; index < std::min(*count, maximumChildren); ++index) {
        const auto child =
            invoke(call, [&](GError** error) { return atspi_accessible_get_child_at_index(root, index, error); });
        if (!child || *child == nullptr) {
            continue;
        }
        const auto states = invoke(call, [&](GError**) { return atspi_accessible_get_state_set(*child); });
        const bool active = states && *states != nullptr && atspi_state_set_contains(*states, ATSPI_STATE_ACTIVE);
        const bool visible = states && *states != nullptr && atspi_state_set_contains(*states, ATSPI_STATE_SHOWING);
        if (states && *states != nullptr) {
            g_object_unref(*states);
        }
        if (active) {
            if (showing != nullptr) {
                g_object_unref(showing);
            }
            if (marked != nullptr) {
                *marked = true;
            }
            return *child;
        }
        if (visible && showing == nullptr) {
            showing = *child;
        } else {
            g_object_unref(*child);
        }
    }
    // Without a window manager no window may be marked active; the shown one stands for it.
    return showing;
}

// --- Focus

std::optional<AccessibilityElement> AtspiAccessibility::focusedElement()
{
    const auto frontmost = workspace_.frontmostApplication();
    if (!frontmost || frontmost->processIdentifier == static_cast<ProcessIdentifier>(getpid())) {
        return std::nullopt;
    }
    Application* application = applicationOfProcess(frontmost->processIdentifier);
    if (application == nullptr || !application->root || executor_.uptime() < application->unansweredUntil) {
        return std::nullopt;
    }
    Call call{application->root.get(), application};
    struct States {
        // Whether the application told its states at all.
        bool answered = false;
        bool showing = false;
        // Focused and shown: Qt leaves the focused state on the current item of a hidden list.
        bool focused = false;
        bool editable = false;
        // Whether the search looks below the object: hidden subtrees (closed menus, other tabs)
        // hold no focus, and containers that manage their descendants may hold thousands.
        bool searched = false;
    };
    const auto statesOf = [&](AtspiAccessible* object) {
        States result;
        const auto states = invoke(call, [&](GError**) { return atspi_accessible_get_state_set(object); });
        if (!states || *states == nullptr) {
            return result;
        }
        result.answered = true;
        result.showing = atspi_state_set_contains(*states, ATSPI_STATE_SHOWING);
        result.focused = result.showing && atspi_state_set_contains(*states, ATSPI_STATE_FOCUSED);
        result.editable = atspi_state_set_contains(*states, ATSPI_STATE_EDITABLE);
        result.searched = result.showing && !atspi_state_set_contains(*states, ATSPI_STATE_MANAGES_DESCENDANTS);
        g_object_unref(*states);
        return result;
    };
    // Whether an object lies in a shown window of the application: Qt also reports focus for
    // objects of windows it has not shown, which hang below no window at all. Asked once for each
    // object that reported the focus.
    const auto inShownWindow = [&](AtspiAccessible* object) {
        Owned<AtspiAccessible> current(static_cast<AtspiAccessible*>(g_object_ref(object)));
        for (int depth = 0; depth < focusSearchDepth; ++depth) {
            const auto parent =
                invoke(call, [&](GError** error) { return atspi_accessible_get_parent(current.get(), error); });
            if (!parent || *parent == nullptr) {
                return false;
            }
            current.reset(*parent);
            const auto role =
                invoke(call, [&](GError** error) { return atspi_accessible_get_role(current.get(), error); });
            if (role && *role == ATSPI_ROLE_APPLICATION) {
                return true;
            }
            if (!statesOf(current.get()).showing) {
                return false;
            }
        }
        return false;
    };
    const std::string& busName = application->busName;
    // The field the application focused last, while no element of it claims the focus (below).
    Owned<AtspiAccessible> heldField;
    if (const auto last = lastFocused_.find(busName); last != lastFocused_.end()) {
        const States states = statesOf(last->second);
        if (states.focused) {
            if (!checkedFocus_.contains(busName) && inShownWindow(last->second)) {
                checkedFocus_.insert(busName);
            }
            if (checkedFocus_.contains(busName)) {
                return handle(last->second);
            }
        } else if (!states.answered || (states.showing && states.editable)) {
            // A toolkit takes the focused state from its window's focus while another client
            // grabs the keyboard, and this program grabs it at each press of an accept key: for
            // that instant the whole window reads as inactive, the field as unfocused. The
            // window manager still has the application in front, so with no window of it active
            // the field it last focused still holds the window's focus. The same goes for a
            // field that did not tell its states: not knowing is no loss of the focus.
            bool marked = false;
            Owned<AtspiAccessible> frame(activeFrame(call, &marked));
            if ((!states.answered || !marked) && (checkedFocus_.contains(busName) || inShownWindow(last->second))) {
                checkedFocus_.insert(busName);
                return handle(last->second);
            }
            // GTK may still mark its window active at that instant, the field already unfocused:
            // unless the search below finds another element focused, the field holds the focus.
            if (states.answered) {
                heldField.reset(static_cast<AtspiAccessible*>(g_object_ref(last->second)));
            }
        }
    }
    const auto held = [&]() -> std::optional<AccessibilityElement> {
        if (heldField && (checkedFocus_.contains(busName) || inShownWindow(heldField.get()))) {
            checkedFocus_.insert(busName);
            return handle(heldField.get());
        }
        return std::nullopt;
    };
    // An application that reported its focus before we listened still reports its caret as the
    // user types: the text whose caret moved is the focus while it says it is focused.
    if (const auto caret = lastCaret_.find(busName);
        caret != lastCaret_.end() && statesOf(caret->second).focused && inShownWindow(caret->second)) {
        remember(lastFocused_, busName, caret->second);
        checkedFocus_.insert(busName);
        return handle(caret->second);
    }
    // No event names the focus: a bounded search of the shown part of the active window. Qt marks
    // more than the focus as focused (the tab of the document, the viewport of an editor), so a
    // focused editable object wins over the first focused one met. What it finds stands for the
    // focus until that loses it, so the search runs once rather than at every poll.
    Owned<AtspiAccessible> frame(activeFrame(call));
    if (!frame) {
        return std::nullopt;
    }
    // Where the application offers it, it searches itself in one call (GTK, LibreOffice, the
    // browsers), also below containers too large to walk from here (a document's paragraphs).
    if (Owned<AtspiCollection> collection(atspi_accessible_get_collection_iface(frame.get())); collection) {
        GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
        const AtspiStateType focusedState = ATSPI_STATE_FOCUSED;
        g_array_append_val(wanted, focusedState);
        Owned<AtspiStateSet> states(atspi_state_set_new(wanted));
        g_array_free(wanted, TRUE);
        Owned<AtspiMatchRule> rule(
            atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE,
                                 nullptr, ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
        const auto matches = invoke(call, [&](GError** error) {
            return atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL,
                                                focusSearchMatches, TRUE, error);
        });
        if (matches && *matches != nullptr) {
            Owned<AtspiAccessible> chosen;
            bool chosenEditable = false;
            for (guint index = 0; index < (*matches)->len; ++index) {
                Owned<AtspiAccessible> match(g_array_index(*matches, AtspiAccessible*, index));
                const States found = statesOf(match.get());
                if (found.focused && (!chosen || (found.editable && !chosenEditable))) {
                    chosen = std::move(match);
                    chosenEditable = found.editable;
                }
            }
            g_array_free(*matches, TRUE);
            if (chosen && chosenEditable) {
                remember(lastFocused_, busName, chosen.get());
                checkedFocus_.insert(busName);
            }
            return chosen ? std::optional(handle(chosen.get())) : held();
        }
    }
    // A walk that ran out of time goes on where it stopped, unless the window changed or the
    // walk is too old to trust.
    const double started = executor_.uptime();
    std::unique_ptr<FocusSearch>& saved = focusSearches_[busName];
    if (!saved || saved->frame != frame.get() || started - saved->startedAt > focusSearchResumeSeconds) {
        saved = std::make_unique<FocusSearch>();
        saved->frame = frame.get();
        saved->startedAt = started;
        saved->queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(frame.get())), 0);
    }
    FocusSearch& search = *saved;
    while (!search.queue.empty() && search.visited < focusSearchObjects &&
           executor_.uptime() - started < focusSearchSeconds) {
        Owned<AtspiAccessible> object = std::move(search.queue.front().first);
        const int depth = search.queue.front().second;
        search.queue.pop_front();
        ++search.visited;
        const States states = statesOf(object.get());
        if (states.focused && states.editable) {
            remember(lastFocused_, busName, object.get());
            checkedFocus_.insert(busName);
            focusSearches_.erase(busName);
            return handle(object.get());
        }
        if (states.focused && !search.firstFocused) {
            search.firstFocused.reset(static_cast<AtspiAccessible*>(g_object_ref(object.get())));
        }
        if (depth >= focusSearchDepth || (depth > 0 && !states.searched)) {
            continue;
        }
        const auto count =
            invoke(call, [&](GError** error) { return atspi_accessible_get_child_count(object.get(), error); });
        for (gint index = 0; count && index < std::min(*count, maximumChildren); ++index) {
            const auto child = invoke(
                call, [&](GError** error) { return atspi_accessible_get_child_at_index(object.get(), index, error); });
            if (child && *child != nullptr) {
                search.queue.emplace_back(*child, depth + 1);
            }
        }
    }
    std::optional<AccessibilityElement> found;
    if (search.firstFocused) {
        found = handle(search.firstFocused.get());
    } else {
        found = held();
    }
    if (search.queue.empty() || search.visited >= focusSearchObjects) {
        focusSearches_.erase(busName);
    }
    return found;
}

AccessibilityElement AtspiAccessibility::caretHolderWithin(const AccessibilityElement& focused)
{
    auto call = begin(focused);
    if (!call) {
        return focused;
    }
    Call active = *call;
    // A field whose text embeds no objects (an entry, a text view) costs no call.
    if (Owned<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(active.object)); !hypertext) {
        return focused;
    }
    const auto caretOf = [&](const Owned<AtspiAccessible>& object) -> std::optional<std::int64_t> {
        Owned<AtspiText> text(atspi_accessible_get_text_iface(object.get()));
        if (!text) {
            return std::nullopt;
        }
        return invoke(active, [&](GError** error) { return atspi_text_get_caret_offset(text.get(), error); });
    };
    const auto editableEmbeddedAt = [&](const Owned<AtspiAccessible>& object,
                                        std::int64_t offset) -> std::optional<Owned<AtspiAccessible>> {
        Owned<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(object.get()));
        if (!hypertext) {
            return std::nullopt;
        }
        const auto index = invoke(active, [&](GError** error) {
            return atspi_hypertext_get_link_index(hypertext.get(), static_cast<gint>(offset), error);
        });
        if (!index || *index < 0) {
            return std::nullopt;
        }
        const auto link =
            invoke(active, [&](GError** error) { return atspi_hypertext_get_link(hypertext.get(), *index, error); });
        if (!link || *link == nullptr) {
            return std::nullopt;
        }
        Owned<AtspiHyperlink> owned(*link);
        const auto embedded =
            invoke(active, [&](GError** error) { return atspi_hyperlink_get_object(owned.get(), 0, error); });
        if (!embedded || *embedded == nullptr) {
            return std::nullopt;
        }
        Owned<AtspiAccessible> child(*embedded);
        if (busNameOf(child.get()) != active.application->busName) {
            return std::nullopt;
        }
        const auto states = invoke(active, [&](GError**) { return atspi_accessible_get_state_set(child.get()); });
        if (!states || *states == nullptr) {
            return std::nullopt;
        }
        const bool editable = atspi_state_set_contains(*states, ATSPI_STATE_EDITABLE);
        g_object_unref(*states);
        return editable ? std::optional(std::move(child)) : std::nullopt;
    };
    Owned<AtspiAccessible> start(static_cast<AtspiAccessible*>(g_object_ref(active.object)));
    Owned<AtspiAccessible> holder = caretHolder(std::move(start), caretOf, editableEmbeddedAt, caretHolderDepth);
    return holder.get() == active.object ? focused : handle(holder.get());
}

}  // namespace quillora::platform
