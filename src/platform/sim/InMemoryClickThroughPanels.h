#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ClickThroughPanel.h"

namespace quillora::platform {

// Click-through panels that only record what they are asked, so that tests and the simulated
// desktop can see which panels exist, what they show and where. A panel's record outlives the
// panel.
class InMemoryClickThroughPanels final : public ClickThroughPanels {
public:
    // One call made on a panel, in the order made.
    struct Call {
        enum class Kind { setContent, setFrame, orderFrontRegardless, orderOut };

        Kind kind = Kind::setContent;
        // The frame and display flag of setFrame; default otherwise.
        foundation::Rect frame{};
        bool display = false;

        bool operator==(const Call&) const = default;
    };

    // What one panel is and was asked.
    struct Record {
        int level = 0;
        std::string title{};
        std::vector<Call> calls{};
        std::shared_ptr<const PanelContent> content{};
        foundation::Rect frame{0, 0, 10, 10};
        bool isVisible = false;
        // False once the panel is destroyed.
        bool exists = true;

        std::size_t count(Call::Kind kind) const;
    };

    // Fitting sizes are the contents' ideal sizes measured with `measurer`.
    explicit InMemoryClickThroughPanels(TextMeasurer& measurer) : measurer_(measurer) {}

    std::unique_ptr<ClickThroughPanel> makePanel(int level, std::string title) override;

    // Every panel made, in order of creation.
    const std::vector<std::shared_ptr<Record>>& panels() const { return panels_; }

private:
    TextMeasurer& measurer_;
    std::vector<std::shared_ptr<Record>> panels_;
};

}  // namespace quillora::platform
