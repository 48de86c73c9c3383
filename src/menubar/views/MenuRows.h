#pragma once

#include <QWidget>
#include <functional>
#include <string_view>

#include "menubar/PermissionRow.h"

namespace quillora {

class BorderlessButton;
class LineLimitedLabel;
class ScreenFrameReader;
class SwitchToggle;
class SymbolView;

// One on/off setting: its tinted symbol, its title over a one-line detail, and a small switch
// that shows what the binding reads. Flipping the switch only writes the binding and then shows
// what it reads back.
class MenuToggleRow final : public QWidget {
public:
    MenuToggleRow(std::string_view title, std::string_view detail, std::string_view systemImage,
                  std::function<bool()> read, std::function<void(bool)> write, QWidget* parent = nullptr);

    void setDetail(std::string_view detail);
    // Shows the binding's value again.
    void refresh();

    SwitchToggle* toggle() const { return toggle_; }
    LineLimitedLabel* title() const { return title_; }
    LineLimitedLabel* detail() const { return detail_; }
    SymbolView* symbol() const { return symbol_; }

private:
    std::function<bool()> read_;
    std::function<void(bool)> write_;
    SymbolView* symbol_;
    LineLimitedLabel* title_;
    LineLimitedLabel* detail_;
    SwitchToggle* toggle_;
};

// A permission with its status and, while it is missing, a Grant button whose screen frame the
// row keeps, measured by a screen-frame reader, for the permission guide to launch from.
class PermissionRowWidget final : public QWidget {
public:
    PermissionRowWidget(std::string title, bool granted, std::function<void(std::optional<foundation::Rect>)> action,
                        QWidget* parent = nullptr);

    void setGranted(bool granted);
    const PermissionRow& row() const { return row_; }
    PermissionRow& row() { return row_; }
    SymbolView* statusSymbol() const { return status_; }
    LineLimitedLabel* title() const { return title_; }
    // Hidden while the permission is granted.
    BorderlessButton* grantButton() const { return grant_; }

private:
    PermissionRow row_;
    SymbolView* status_;
    LineLimitedLabel* title_;
    BorderlessButton* grant_;
    ScreenFrameReader* frameReader_;
};

// The orange notice shown while screen context is on but cannot work: "Screen context is
// paused." with an "Allow" button that calls the action on every click.
class ScreenContextPermissionNotice final : public QWidget {
public:
    static constexpr std::string_view text = "Screen context is paused.";
    static constexpr std::string_view allowTitle = "Allow";

    explicit ScreenContextPermissionNotice(std::function<void()> action, QWidget* parent = nullptr);

    BorderlessButton* allowButton() const { return allow_; }
    LineLimitedLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineLimitedLabel* label_;
    BorderlessButton* allow_;
};

}  // namespace quillora
