#pragma once

#include <QDialog>
#include <memory>

#include "menubar/ViewRefreshScheduler.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace quillora {

class ChangelogSheetView;
class SettingsLabel;

// The "What's New" sheet: a dialog of 560 by 460 with the application's icon, the title and
// "Done" (also Return) over a divider and the release notes, which show "Loading release
// notes..." until the sheet's load task has run.
class ChangelogSheetViewWidget final : public QDialog {
public:
    explicit ChangelogSheetViewWidget(std::shared_ptr<ChangelogSheetView> sheet, QWidget* parent = nullptr);
    ~ChangelogSheetViewWidget() override;

    const std::shared_ptr<ChangelogSheetView>& sheet() const { return sheet_; }
    QPushButton* doneButton() const { return done_; }
    // The loading indicator's page, or the notes' text once loaded.
    bool isShowingLoading() const;
    QLabel* notes() const { return notes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::shared_ptr<ChangelogSheetView> sheet_;
    ViewRefreshScheduler scheduler_;
    QPushButton* done_;
    QStackedWidget* content_;
    QWidget* loading_;
    QLabel* notes_;
};

}  // namespace quillora
