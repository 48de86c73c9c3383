#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <vector>

#include "settings/controls/AppProfileApplicationPicker.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quillora {

class ApplicationIconView;
class SettingsLabel;
class SettingsLabeledRow;
class SettingsView;

// One match of the picker: icon, name and bundle identifier; a click anywhere on it chooses it.
class ApplicationPickerResultRow final : public QAbstractButton {
public:
    ApplicationPickerResultRow(platform::ApplicationRegistry& registry, const InstalledApplicationRecord& record,
                               QWidget* parent = nullptr);

    const InstalledApplicationRecord& record() const { return record_; }
    ApplicationIconView* icon() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InstalledApplicationRecord record_;
    ApplicationIconView* icon_;
};

// The application picker of the profile editor, over the view's editor fields. Its model lives
// as long as the widget: a new widget (after a tab switch) starts empty and indexes again.
class AppProfileApplicationPickerWidget final : public QWidget {
public:
    // The host observes picker().state() and calls refresh().
    explicit AppProfileApplicationPickerWidget(SettingsView& view, QWidget* parent = nullptr);
    ~AppProfileApplicationPickerWidget() override;

    AppProfileApplicationPicker& picker() { return *picker_; }
    // Shows the model's current presentation; rows are rebuilt only when the matches changed.
    void refresh();

    QLineEdit* searchField() const { return search_; }
    QWidget* indexingRow() const { return indexingRow_; }
    SettingsLabel* noMatchLabel() const { return noMatch_; }
    QWidget* resultList() const { return list_; }
    std::vector<ApplicationPickerResultRow*> resultRows() const;
    int dividerCount() const;
    SettingsLabeledRow* selectedRow() const { return selectedRow_; }
    SettingsLabel* selectedIdentifier() const { return selectedIdentifier_; }
    QPushButton* manualEntryButton() const { return manualButton_; }
    QLineEdit* manualField() const { return manualField_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildRows(const std::vector<InstalledApplicationRecord>& results);

    SettingsView& view_;
    std::unique_ptr<AppProfileApplicationPicker> picker_;
    QLineEdit* search_;
    QWidget* indexingRow_;
    SettingsLabel* noMatch_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    std::vector<InstalledApplicationRecord> shownResults_;
    SettingsLabeledRow* selectedRow_;
    SettingsLabel* selectedIdentifier_;
    QPushButton* manualButton_;
    QLineEdit* manualField_;
};

}  // namespace quillora
