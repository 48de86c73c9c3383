#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "settings/SettingsView.h"
#include "settings/views/SettingsViewWidget.h"
#include "support/SettingsViewFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"

namespace quillora::testing {

// A settings view over the fixture's services and its root widget, 800 by 620, not yet shown.
class SettingsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureQtWidgetsApplication(); }
    void TearDown() override
    {
        widget.hide();
        settle();
    }

    // Shows the widget and lets its first refresh run.
    void showWindow()
    {
        widget.resize(800, 620);
        widget.show();
        settle();
    }
    // Delivers Qt's events and runs the main executor's work, until both are idle.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            settleQtEvents();
            fixture.desktop.executor.runUntilIdle();
        }
    }
    // Shows `tab` and returns its content as its widget type.
    template <class TabWidget>
    TabWidget& showTab(SettingsTab tab)
    {
        view->selectTab(tab);
        settle();
        return *dynamic_cast<TabWidget*>(widget.tabContent());
    }

    SettingsViewFixture fixture;
    std::unique_ptr<SettingsView> view = fixture.makeView();
    SettingsViewWidget widget{*view};
};

}  // namespace quillora::testing
