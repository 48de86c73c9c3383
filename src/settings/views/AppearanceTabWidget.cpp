#include "settings/views/AppearanceTabWidget.h"

#include "platform/linux/QtText.h"

#include <QSignalBlocker>

#include "core/SuggestionSettingsModel.h"
#include "menubar/views/SwitchToggle.h"
#include "settings/SettingsView.h"
#include "settings/tabs/AppearanceTab.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

namespace {

template <class Options>
QStringList labels(const Options& options)
{
    QStringList list;
    for (const auto& option : options) {
        list << platform::qtText(option.label);
    }
    return list;
}

template <class Options, class Value>
int indexOf(const Options& options, Value value)
{
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options[index].value == value) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

}  // namespace

AppearanceTabWidget::AppearanceTabWidget(Context context)
    : SettingsTabContent(std::move(context)),
      theme_(new SettingsSegmentedPicker(platform::qtText(AppearanceTab::themePickerTitle),
                                         labels(AppearanceTab::themeOptions))),
      menuStyle_(new SettingsSegmentedPicker(platform::qtText(AppearanceTab::menuStylePickerTitle),
                                             labels(AppearanceTab::menuStyleOptions))),
      currentStyle_(new SettingsTwoLineValue()), showIndicator_(new SwitchToggle()), showAcceptHint_(new SwitchToggle())
{
    const std::shared_ptr<SuggestionSettingsModel> settings = view().services().suggestionSettings;

    section(0).addRow(new SettingsLabeledRow(platform::qtText(AppearanceTab::themePickerTitle), theme_));
    section(0).addFooter(platform::qtText(AppearanceTab::themeCaption));

    section(1).addRow(new SettingsLabeledRow(platform::qtText(AppearanceTab::menuStylePickerTitle), menuStyle_));
    currentStyle_->firstLine()->setStyle(SettingsTextStyle::callout);
    QFont medium = currentStyle_->firstLine()->font();
    medium.setWeight(QFont::Medium);
    currentStyle_->firstLine()->setFont(medium);
    section(1).addRow(new SettingsLabeledRow(platform::qtText(AppearanceTab::currentStyleLabel), currentStyle_));
    section(1).addFooter(platform::qtText(AppearanceTab::menuStyleCaption));

    section(2).addRow(new SettingsLabeledRow(platform::qtText(AppearanceTab::showIndicatorLabel), showIndicator_));
    section(2).addRow(new SettingsLabeledRow(platform::qtText(AppearanceTab::showAcceptHintLabel), showAcceptHint_));
    section(2).addFooter(platform::qtText(AppearanceTab::overlayCaption));

    if (!settings) {
        return;
    }
    // The store's setters write nothing for the value it already holds.
    theme_->setOnChoose([settings](int index) {
        settings->setAppearanceTheme(AppearanceTab::themeOptions.at(static_cast<std::size_t>(index)).value);
    });
    menuStyle_->setOnChoose([settings](int index) {
        settings->setMenuBarDisplayMode(AppearanceTab::menuStyleOptions.at(static_cast<std::size_t>(index)).value);
    });
    QObject::connect(showIndicator_, &QAbstractButton::clicked, showIndicator_,
                     [settings](bool on) { setShowIndicator(*settings, on); });
    QObject::connect(showAcceptHint_, &QAbstractButton::clicked, showAcceptHint_,
                     [settings](bool on) { settings->setShowSuggestionHint(on); });
    observe(settings->appearanceTheme.publisher());
    observe(settings->menuBarDisplayMode.publisher());
    observe(settings->showIndicator.publisher());
    observe(settings->showSuggestionHint.publisher());
}

void AppearanceTabWidget::refresh()
{
    const std::shared_ptr<SuggestionSettingsModel>& settings = view().services().suggestionSettings;
    if (!settings) {
        return;
    }
    const AppearanceTabPresentation shown = appearanceTabPresentation(*settings);
    theme_->setCurrentIndex(indexOf(AppearanceTab::themeOptions, shown.theme));
    menuStyle_->setCurrentIndex(indexOf(AppearanceTab::menuStyleOptions, shown.menuStyle));
    currentStyle_->setLines(platform::qtText(shown.currentStyle.name),
                            platform::qtText(shown.currentStyle.description));
    const QSignalBlocker indicator(showIndicator_);
    showIndicator_->setChecked(shown.showIndicator);
    const QSignalBlocker hint(showAcceptHint_);
    showAcceptHint_->setChecked(shown.showAcceptHint);
}

}  // namespace quillora
