#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "menubar/MenuBarStatus.h"
#include "menubar/views/MenuColors.h"
#include "settings/views/SettingsTextStyles.h"

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

namespace quillora {

// The building blocks of the settings window's grouped form: a section is its header over a
// rounded card of rows with thin separators; a labelled row has its label on the leading side
// and its value on the trailing side.

// A text in one of the named styles and one of the kit's named colours, recoloured whenever
// the palette changes (the appearance setting reaches it through the palette). Its text is
// its accessible name.
class SettingsLabel final : public QLabel {
public:
    explicit SettingsLabel(const QString& text = {}, SettingsTextStyle style = SettingsTextStyle::body,
                           MenuColor color = MenuColor::label, QWidget* parent = nullptr);

    void setStyle(SettingsTextStyle style);
    void setColor(MenuColor color);
    void setColor(MenuBarStatusColorRole role);
    // Sets the text when it differs, so that a refresh keeps a selection in it.
    void setTextIfChanged(const QString& text);
    QColor textColor() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();

    std::function<QColor(const QPalette&)> color_;
    bool recoloring_ = false;
};

// A caption under a section's rows: caption style, secondary colour, wrapped.
SettingsLabel* makeSettingsCaption(const QString& text, QWidget* parent = nullptr);

// The rounded card of a section: its rows stacked with a thin separator between two rows,
// inset from the leading edge. An empty card keeps a small height.
class SettingsFormCard final : public QWidget {
public:
    static constexpr double cornerRadius = 10;
    static constexpr int rowPadding = 10;
    static constexpr int emptyHeight = 12;

    explicit SettingsFormCard(QWidget* parent = nullptr);

    // Appends the row, padded; the card owns it.
    void addRow(QWidget* row);
    // Removes and deletes every row.
    void clearRows();
    int rowCount() const { return static_cast<int>(rows_.size()); }
    QWidget* row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* layout_;
    std::vector<QWidget*> rows_;
};

// A section of the form: its header text over its card.
class SettingsFormSection final : public QWidget {
public:
    explicit SettingsFormSection(const QString& header, QWidget* parent = nullptr);

    QString header() const { return header_->text(); }
    SettingsLabel* headerLabel() const { return header_; }
    SettingsFormCard* card() const { return card_; }
    // Shorthand for card()->addRow(row).
    void addRow(QWidget* row) { card_->addRow(row); }
    // A caption under the card, outside it.
    SettingsLabel* addFooter(const QString& text);

private:
    SettingsLabel* header_;
    SettingsFormCard* card_;
    QVBoxLayout* layout_;
};

// A row of the card: the label on the leading side, the value on the trailing side. The value
// widget's accessible name becomes the label, unless it has one, so tests and screen readers
// find the control by its label.
class SettingsLabeledRow final : public QWidget {
public:
    SettingsLabeledRow(const QString& label, QWidget* value, QWidget* parent = nullptr);

    SettingsLabel* label() const { return label_; }
    QWidget* value() const { return value_; }

private:
    SettingsLabel* label_;
    QWidget* value_;
};

// A value of two lines, trailing-aligned: the first in the body style, the second in caption
// and the secondary colour.
class SettingsTwoLineValue final : public QWidget {
public:
    explicit SettingsTwoLineValue(QWidget* parent = nullptr);

    void setLines(const QString& first, const QString& second);
    SettingsLabel* firstLine() const { return first_; }
    SettingsLabel* secondLine() const { return second_; }

private:
    SettingsLabel* first_;
    SettingsLabel* second_;
};

// A segmented picker: one checkable button per option, one of them checked. Choosing an
// option calls `onChoose` with its index, also when it is the one already checked (the action
// decides whether that changes anything). The picker's accessible name is its title.
class SettingsSegmentedPicker final : public QWidget {
public:
    SettingsSegmentedPicker(const QString& title, const QStringList& options, QWidget* parent = nullptr);

    void setOnChoose(std::function<void(int index)> onChoose) { onChoose_ = std::move(onChoose); }
    // Checks the option without calling `onChoose`.
    void setCurrentIndex(int index);
    int currentIndex() const;
    int count() const;
    QAbstractButton* button(int index) const;

private:
    QButtonGroup* group_;
    std::function<void(int)> onChoose_;
};

}  // namespace quillora
