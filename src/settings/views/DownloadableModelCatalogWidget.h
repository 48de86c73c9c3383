#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menubar/ViewRefreshScheduler.h"
#include "settings/controls/DownloadableModelCatalogView.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quillora {

class SettingsLabel;

namespace platform {
class UrlOpener;
}

// One model of the catalogue, drawn from its row presentation: name, badge, status line, the
// control of its state, the bar and the failure message, on a rounded background whose border
// marks the selected model.
class DownloadableModelRowWidget final : public QWidget {
public:
    explicit DownloadableModelRowWidget(QWidget* parent = nullptr);

    // Shows the row; its buttons call the row's callbacks.
    void setRow(const DownloadableModelRow& row);

    const DownloadableModelRowPresentation& presentation() const { return shown_; }
    SettingsLabel* statusLine() const { return status_; }
    QPushButton* actionButton() const { return action_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* percentLabel() const { return percent_; }
    QProgressBar* bar() const { return bar_; }
    SettingsLabel* failureMessage() const { return failure_; }
    QWidget* badge() const { return badge_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DownloadableModelRowPresentation shown_;
    std::function<void()> onDownload_;
    std::function<void()> onCancel_;
    SettingsLabel* name_;
    SettingsLabel* stem_;
    QWidget* badge_;
    SettingsLabel* status_;
    QPushButton* action_;
    QLabel* installed_;
    QWidget* progress_;
    QLabel* percent_;
    QProgressBar* spinner_;
    QPushButton* cancel_;
    QProgressBar* bar_;
    QWidget* failureLine_;
    SettingsLabel* failure_;
};

// The download catalogue: a row per model, the advanced models behind a disclosure, the list
// scrolling inside its height limit when it has one, and the folder actions when asked for: the
// folder's path, its two buttons, the hint and a note of what the last action did.
// It redraws on the turn after the download manager publishes its states; the selected model and the
// recommendation are read at each drawing. Stands on its own, so that onboarding embeds it too.
class DownloadableModelCatalogWidget final : public QWidget {
public:
    // `opener` opens the models folder ("Add Your Own"); it outlives the widget.
    DownloadableModelCatalogWidget(DownloadableModelCatalogView catalogue, platform::UrlOpener* opener,
                                   QWidget* parent = nullptr);
    ~DownloadableModelCatalogWidget() override;

    // A new selected model (the embedding view's value); redraws.
    void setSelectedModelFilename(std::optional<std::string> filename);
    // Draws the rows afresh from the manager's states and the recommendation now.
    void refresh();

    const DownloadableModelCatalogView& catalogue() const { return catalogue_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QWidget* advancedGroup() const { return advancedGroup_; }
    // The list's scroll area; none without a height limit.
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* list() const { return list_; }
    const std::vector<DownloadableModelRowWidget*>& rows() const { return rows_; }
    const std::vector<DownloadableModelRowWidget*>& advancedRows() const { return advancedRows_; }
    // The rows of the folder's models that the catalogue does not know.
    const std::vector<DownloadableModelRowWidget*>& folderRows() const { return folderRows_; }
    QPushButton* addYourOwnButton() const { return addYourOwn_; }
    QPushButton* refreshButton() const { return refresh_; }
    SettingsLabel* folderHint() const { return hint_; }
    SettingsLabel* folderPath() const { return folderPath_; }
    // What the last folder action did; hidden before the first.
    SettingsLabel* folderNote() const { return folderNote_; }

private:
    void showFolderNote(const DownloadableModelCatalogView::FolderNote& note);

    DownloadableModelCatalogView catalogue_;
    platform::UrlOpener* opener_;
    ViewRefreshScheduler scheduler_;
    QWidget* list_;
    QVBoxLayout* rowsLayout_;
    QScrollArea* scroll_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advancedGroup_ = nullptr;
    QVBoxLayout* advancedLayout_ = nullptr;
    std::vector<DownloadableModelRowWidget*> rows_;
    std::vector<DownloadableModelRowWidget*> advancedRows_;
    QVBoxLayout* folderRowsLayout_ = nullptr;
    std::vector<DownloadableModelRowWidget*> folderRows_;
    QPushButton* addYourOwn_ = nullptr;
    QPushButton* refresh_ = nullptr;
    SettingsLabel* hint_ = nullptr;
    SettingsLabel* folderPath_ = nullptr;
    SettingsLabel* folderNote_ = nullptr;
};

}  // namespace quillora
