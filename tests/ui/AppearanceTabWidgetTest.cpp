#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "menubar/views/SwitchToggle.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "settings/SettingsView.h"
#include "settings/views/AppearanceTabWidget.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsViewWidget.h"
#include "ui/SettingsWindowTest.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

using Write = testing::RecordingUserDefaults::Write;

QStringList optionTexts(const SettingsSegmentedPicker& picker)
{
    QStringList texts;
    for (int index = 0; index < picker.count(); ++index) {
        texts << picker.button(index)->text();
    }
    return texts;
}

// The tab on the widget tree against the real settings store over recording user defaults.
class AppearanceTabWidgetTest : public testing::SettingsWindowTest {
protected:
    void SetUp() override
    {
        showWindow();
        showTab<AppearanceTabWidget>(SettingsTab::appearance);
        fixture.defaults.clearWrites();
    }
    AppearanceTabWidget& tab() { return *static_cast<AppearanceTabWidget*>(widget.tabContent()); }
    std::vector<QString> captions()
    {
        std::vector<QString> texts;
        for (SettingsFormSection* section : widget.sections()) {
            for (const SettingsLabel* label : section->findChildren<SettingsLabel*>()) {
                if (label->parentWidget() == section && label != section->headerLabel()) {
                    texts.push_back(label->text());
                }
            }
        }
        return texts;
    }
};

TEST_F(AppearanceTabWidgetTest, ThePickersOfferTheirOptionsUnderTheirCaptions)
{
    EXPECT_EQ(tab().themePicker()->accessibleName(), "Appearance");
    EXPECT_EQ(optionTexts(*tab().themePicker()), (QStringList{"System", "Light", "Dark"}));
    EXPECT_EQ(tab().menuStylePicker()->accessibleName(), "Menu Style");
    EXPECT_EQ(optionTexts(*tab().menuStylePicker()), (QStringList{"Compact", "Detailed"}));
    EXPECT_EQ(
        captions(),
        (std::vector<QString>{
            "Follows the desktop's light or dark style when System is selected. Its animation setting still applies.",
            "Compact keeps the tray menu short. Detailed shows every local control in it.",
            "Ghost text stays attached to the caret. The hint can be hidden for a minimal writing surface while "
            "keeping the accept shortcut active."}));
}

TEST_F(AppearanceTabWidgetTest, ChoosingCompactShowsItsSummaryAndStoresMinimal)
{
    fixture.settings->setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
    settle();
    fixture.defaults.clearWrites();
    tab().menuStylePicker()->button(0)->click();
    settle();
    EXPECT_EQ(tab().currentStyle()->firstLine()->text(), "Compact");
    EXPECT_EQ(tab().currentStyle()->secondLine()->text(),
              "Icon-first, with only status, power, current app, and Settings.");
    EXPECT_EQ(fixture.defaults.writes(), (std::vector<Write>{{"quilloraMenuBarDisplayMode", "minimal"}}));
}

TEST_F(AppearanceTabWidgetTest, ShowIndicatorStoresTheModeAndTheOlderKey)
{
    struct Case {
        bool on;
        const char* mode;
    };
    fixture.settings->persistShowIndicator(true);
    fixture.settings->showIndicator.set(true);
    settle();
    for (const Case c : {Case{false, "hidden"}, Case{true, "fieldEdgeIcon"}}) {
        fixture.defaults.clearWrites();
        tab().showIndicatorSwitch()->click();
        settle();
        EXPECT_EQ(tab().showIndicatorSwitch()->isChecked(), c.on);
        EXPECT_EQ(fixture.defaults.writes(),
                  (std::vector<Write>{{"quilloraSelectedIndicatorMode", c.mode}, {"quilloraShowCaretIndicator", c.on}}))
            << c.mode;
    }
}

TEST_F(AppearanceTabWidgetTest, ChoosingTheSelectedOptionWritesNothingAndNoControlIsDisabled)
{
    tab().themePicker()->button(tab().themePicker()->currentIndex())->click();
    tab().menuStylePicker()->button(tab().menuStylePicker()->currentIndex())->click();
    settle();
    EXPECT_TRUE(fixture.defaults.writes().empty());
    for (const QWidget* control :
         {static_cast<QWidget*>(tab().themePicker()), static_cast<QWidget*>(tab().menuStylePicker()),
          static_cast<QWidget*>(tab().showIndicatorSwitch()), static_cast<QWidget*>(tab().showAcceptHintSwitch())}) {
        EXPECT_TRUE(control->isEnabled()) << control->accessibleName().toStdString();
        EXPECT_TRUE(control->isVisibleTo(&widget)) << control->accessibleName().toStdString();
    }
}

TEST_F(AppearanceTabWidgetTest, AThemeSetOnTheStoreShowsAtOnce)
{
    fixture.settings->setAppearanceTheme(QuilloraAppearanceTheme::dark);
    settle();
    EXPECT_EQ(tab().themePicker()->currentIndex(), 2);
    EXPECT_EQ(colorScheme(widget.palette()), ColorScheme::dark);
    EXPECT_EQ(widget.effectiveScheme(), ColorScheme::dark);
}

// The General and Appearance tabs in light, in dark and with Reduce Transparency.
TEST_F(AppearanceTabWidgetTest, TheTabsRenderInEveryLook)
{
    struct Look {
        const char* name;
        QuilloraAppearanceTheme theme;
        bool reduceTransparency;
    };
    for (const Look look :
         {Look{"light", QuilloraAppearanceTheme::light, false}, Look{"dark", QuilloraAppearanceTheme::dark, false},
          Look{"reduced", QuilloraAppearanceTheme::light, true}}) {
        fixture.appearance.setReduceTransparency(look.reduceTransparency);
        fixture.settings->setAppearanceTheme(look.theme);
        for (const SettingsTab shownTab : {SettingsTab::general, SettingsTab::appearance}) {
            view->selectTab(shownTab);
            settle();
            testing::checkScreenshots(widget, "settings-" + std::string(toRawValue(shownTab)) + "-" + look.name);
        }
    }
}

}  // namespace
}  // namespace quillora
