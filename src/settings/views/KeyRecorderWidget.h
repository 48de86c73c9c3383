#pragma once

#include <QWidget>
#include <optional>

#include "platform/LocalKeyDownMonitors.h"
#include "settings/controls/KeyRecorderView.h"

namespace quillora {

// The key recorder on screen: the prompt "Press a key...", listening while it is shown. Its
// key-down monitor is an application-wide event filter on key presses, so it sees Tab and
// Shift-Tab before focus navigation takes them and swallows what it records; it is installed
// when the widget is shown and removed when it is hidden or destroyed.
class SettingsLabel;

class KeyRecorderWidget final : public QWidget, private platform::LocalKeyDownMonitors {
public:
    KeyRecorderWidget(KeyRecorderView::OnKeyRecorded onKeyRecorded, KeyRecorderView::OnCancelled onCancelled,
                      QWidget* parent = nullptr);
    ~KeyRecorderWidget() override;

    bool isListening() const { return recorder_.isMonitoring(); }
    QString prompt() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<Token> addLocalKeyDownMonitor(Handler handler) override;
    void removeMonitor(Token token) override;

    SettingsLabel* prompt_;
    std::optional<Handler> handler_;
    Token nextToken_ = 1;
    Token token_ = 0;
    KeyRecorderView recorder_;
};

}  // namespace quillora
