#pragma once

#include "settings/views/SettingsTabContent.h"

class QPushButton;

namespace quillora {

class SettingsLabel;

// The Diagnostics tab: the four support actions, the note that nothing is sent, and the
// message of the last action.
class DiagnosticsTabWidget final : public SettingsTabContent {
public:
    explicit DiagnosticsTabWidget(Context context);

    void refresh() override;

    QPushButton* copyEmailButton() const { return copyEmail_; }
    QPushButton* copyReportButton() const { return copyReport_; }
    QPushButton* saveReportButton() const { return saveReport_; }
    QPushButton* openDraftButton() const { return openDraft_; }
    SettingsLabel* message() const { return message_; }

private:
    QPushButton* copyEmail_;
    QPushButton* copyReport_;
    QPushButton* saveReport_;
    QPushButton* openDraft_;
    SettingsLabel* message_;
};

}  // namespace quillora
