#include "platform/sim/InMemoryClickThroughPanels.h"

#include <algorithm>
#include <utility>

namespace quillora::platform {

namespace {

class InMemoryPanel final : public ClickThroughPanel {
public:
    InMemoryPanel(std::shared_ptr<InMemoryClickThroughPanels::Record> record, TextMeasurer& measurer)
        : record_(std::move(record)), measurer_(measurer)
    {
    }
    ~InMemoryPanel() override { record_->exists = false; }

    void setContent(std::shared_ptr<const PanelContent> content) override
    {
        record_->calls.push_back({Call::Kind::setContent});
        record_->content = std::move(content);
    }
    void setFrame(foundation::Rect frame, bool display) override
    {
        record_->calls.push_back({Call::Kind::setFrame, frame, display});
        record_->frame = frame;
    }
    void orderFrontRegardless() override
    {
        record_->calls.push_back({Call::Kind::orderFrontRegardless});
        record_->isVisible = true;
    }
    void orderOut() override
    {
        record_->calls.push_back({Call::Kind::orderOut});
        record_->isVisible = false;
    }

    bool isVisible() const override { return record_->isVisible; }
    foundation::Rect frame() const override { return record_->frame; }
    foundation::Size fittingSize() const override
    {
        return record_->content ? record_->content->idealSize(measurer_) : foundation::Size{};
    }

private:
    using Call = InMemoryClickThroughPanels::Call;

    std::shared_ptr<InMemoryClickThroughPanels::Record> record_;
    TextMeasurer& measurer_;
};

}  // namespace

std::size_t InMemoryClickThroughPanels::Record::count(Call::Kind kind) const
{
    return static_cast<std::size_t>(std::ranges::count(calls, kind, &Call::kind));
}

std::unique_ptr<ClickThroughPanel> InMemoryClickThroughPanels::makePanel(int level, std::string title)
{
    auto record = std::make_shared<Record>();
    record->level = level;
    record->title = std::move(title);
    panels_.push_back(record);
    return std::make_unique<InMemoryPanel>(std::move(record), measurer_);
}

}  // namespace quillora::platform
