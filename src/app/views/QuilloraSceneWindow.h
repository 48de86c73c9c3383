#pragma once

#include <memory>

#include <QWidget>

namespace quillora {

// The scene's window on a desktop without a system tray: an ordinary window titled "Quillora"
// with the status label above the menu-bar content, in the style's margins and spacing. It is
// shown without taking the keyboard from the application the user is in. Its close button
// minimises it, since closing the only window must not hide the application from the user; the
// content's quit action ends the program. The window takes its content's colours: the menu
// follows the appearance theme, and a dark menu must not sit in a light frame.
class QuilloraSceneWindow final : public QWidget {
public:
    QuilloraSceneWindow(std::unique_ptr<QWidget> label, std::unique_ptr<QWidget> content);

    QWidget* label() const { return label_; }
    QWidget* content() const { return content_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeContentPalette();

    QWidget* label_;
    QWidget* content_;
};

}  // namespace quillora
