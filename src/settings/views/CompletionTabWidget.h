#pragma once

#include <array>
#include <cstddef>

#include "core/ShortcutType.h"
#include "settings/views/SettingsTabContent.h"

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace quillora {

class KeyRecorderWidget;
class SettingsLabel;
class SwitchToggle;

// The Completion tab: the eight switches of "Autocomplete" and the three rows of "Accept
// Suggestions Shortcuts". Showing the tab asks the event taps which stored chords another
// program holds; a row whose chord is held shows a notice under its key chip. The recording row
// shows the key recorder, which listens only while the tab is on screen.
class CompletionTabWidget final : public SettingsTabContent {
public:
    explicit CompletionTabWidget(Context context);
    ~CompletionTabWidget() override;

    void refresh() override;

    struct ShortcutRowWidgets {
        QWidget* row = nullptr;
        SettingsLabel* chip = nullptr;
        QPushButton* change = nullptr;
        QPushButton* reset = nullptr;
        SettingsLabel* notice = nullptr;
        QHBoxLayout* controls = nullptr;
        // Present while the row records.
        KeyRecorderWidget* recorder = nullptr;
    };

    SwitchToggle* autocompleteSwitch(std::size_t index) const { return switches_.at(index); }
    // The help icon of the row, none for a row without help.
    QWidget* helpIcon(std::size_t index) const { return helpIcons_.at(index); }
    const ShortcutRowWidgets& shortcutRow(ShortcutType type) const { return rows_.at(static_cast<std::size_t>(type)); }

private:
    void buildAutocompleteSection();
    void buildShortcutsSection();
    void showRecorder(ShortcutType type, bool recording);

    std::array<SwitchToggle*, 8> switches_{};
    std::array<QWidget*, 8> helpIcons_{};
    std::array<ShortcutRowWidgets, 3> rows_{};
};

}  // namespace quillora
