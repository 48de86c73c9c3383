#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/SettingsTab.h"
#include "foundation/Publisher.h"
#include "foundation/Subscription.h"

namespace quillora {

class SettingsFormSection;
class SettingsView;

// The widgets of one tab's sections, built into the cards the frame made for the tab's
// headers. A tab switch destroys them and builds the next tab's; what must outlive them lives
// in the view state.
//
// The frame redraws once per turn of the main executor whatever the number of publications:
// a content observes the published values it reads with observe(), and refresh() then updates
// its controls in place, so a field keeps its focus and typed text; rows are rebuilt only when
// their list changed.
class SettingsTabContent {
public:
    struct Context {
        SettingsView& view;
        // The tab's sections, in the order of its headers.
        std::vector<SettingsFormSection*> sections;
        // Asks the frame for a refresh on the next turn.
        std::function<void()> requestRefresh;
    };

    explicit SettingsTabContent(Context context);
    virtual ~SettingsTabContent();
    SettingsTabContent(const SettingsTabContent&) = delete;
    SettingsTabContent& operator=(const SettingsTabContent&) = delete;

    // Shows the current values; called once after construction and on every refresh of the
    // frame.
    virtual void refresh() = 0;

    SettingsView& view() const { return context_.view; }
    SettingsFormSection& section(std::size_t index) const { return *context_.sections.at(index); }

protected:
    // Every later value of `publisher` asks for a refresh of the frame.
    template <class T>
    void observe(const foundation::Publisher<T>& publisher)
    {
        subscriptions_.insert(publisher.dropFirst().sink([request = context_.requestRefresh](const T&) { request(); }));
    }

private:
    Context context_;
    foundation::SubscriptionBag subscriptions_;
};

// The content of the tab's sections; none for a tab whose sections are still empty cards.
// Each tab adds its case here.
std::unique_ptr<SettingsTabContent> makeSettingsTabContent(SettingsTab tab, SettingsTabContent::Context context);

}  // namespace quillora
