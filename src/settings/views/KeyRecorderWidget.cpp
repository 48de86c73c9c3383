#include "settings/views/KeyRecorderWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "settings/views/KeyRecorderKeyEvents.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

KeyRecorderWidget::KeyRecorderWidget(KeyRecorderView::OnKeyRecorded onKeyRecorded,
                                     KeyRecorderView::OnCancelled onCancelled, QWidget* parent)
    : QWidget(parent),
      prompt_(new SettingsLabel(
          QString::fromUtf8(KeyRecorderView::prompt.data(), static_cast<qsizetype>(KeyRecorderView::prompt.size())),
          SettingsTextStyle::body, MenuColor::secondaryLabel, this)),
      recorder_(*this, std::move(onKeyRecorded), std::move(onCancelled))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(prompt_);
}

KeyRecorderWidget::~KeyRecorderWidget() { recorder_.stopMonitoring(); }

QString KeyRecorderWidget::prompt() const { return prompt_->text(); }

void KeyRecorderWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    recorder_.startMonitoring();
}

void KeyRecorderWidget::hideEvent(QHideEvent* event)
{
    recorder_.stopMonitoring();
    QWidget::hideEvent(event);
}

std::optional<platform::LocalKeyDownMonitors::Token> KeyRecorderWidget::addLocalKeyDownMonitor(Handler handler)
{
    if (handler_ || QApplication::instance() == nullptr) {
        return std::nullopt;
    }
    handler_ = std::move(handler);
    token_ = nextToken_++;
    QApplication::instance()->installEventFilter(this);
    return token_;
}

void KeyRecorderWidget::removeMonitor(Token token)
{
    if (!handler_ || token != token_) {
        return;
    }
    handler_.reset();
    if (QApplication::instance() != nullptr) {
        QApplication::instance()->removeEventFilter(this);
    }
}

bool KeyRecorderWidget::eventFilter(QObject* watched, QEvent* event)
{
    const bool keyPress = event->type() == QEvent::KeyPress;
    const bool shortcutOverride = event->type() == QEvent::ShortcutOverride;
    if (!handler_ || !(keyPress || shortcutOverride)) {
        return QWidget::eventFilter(watched, event);
    }
    const auto keyDown = recorderKeyDown(*static_cast<QKeyEvent*>(event));
    if (!keyDown) {
        return false;
    }
    if (shortcutOverride) {
        // Claim the keys the recorder takes, so that no shortcut of the window fires in place of
        // the key press that records them.
        if (KeyRecorderView::takes(*keyDown)) {
            event->accept();
            return true;
        }
        return false;
    }
    // The handler may end this widget: keep a copy while it runs.
    const Handler handler = *handler_;
    return handler(*keyDown) == platform::KeyEventDisposition::swallow;
}

}  // namespace quillora
