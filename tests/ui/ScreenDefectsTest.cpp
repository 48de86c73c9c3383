// The checks of the screen tour, each shown a small window with the fault it looks for and the
// same window without it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuSymbols.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/ScreenDefects.h"

namespace quillora::testing {
namespace screendefectstest {

// A widget that paints itself one colour, as a view whose drawing failed does in black.
class Filled final : public QWidget {
public:
    explicit Filled(QColor colour) : colour_(colour) { setFixedSize(120, 60); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

struct Found {
    std::vector<ScreenDefect> visual;
    std::vector<ScreenDefect> words;

    std::vector<ScreenDefect::Kind> kinds() const
    {
        std::vector<ScreenDefect::Kind> result;
        for (const auto* list : {&visual, &words}) {
            for (const ScreenDefect& defect : *list) {
                result.push_back(defect.kind);
            }
        }
        return result;
    }
};

// A window of `width` with the widgets `fill` adds to its column, in the light or dark scheme,
// shown and looked at.
Found lookAt(bool dark, int width, const std::function<void(QVBoxLayout&)>& fill)
{
    QWidget window;
    window.setPalette(MenuColors::palette(dark ? ColorScheme::dark : ColorScheme::light));
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    fill(*column);
    column->addStretch(1);
    window.setFixedWidth(width);
    window.show();
    settleQtEvents();
    const QImage picture = windowPicture(window);
    Found found{visualDefects(window, picture), wordDefects(window)};
    window.hide();
    settleQtEvents();
    return found;
}

class ScreenDefectsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureQtWidgetsApplication(); }
};

using Kind = ScreenDefect::Kind;

TEST_F(ScreenDefectsTest, EachFaultIsFoundAndItsSoundFormPasses)
{
    struct Case {
        const char* name;
        bool dark;
        std::function<void(QVBoxLayout&)> faulty;
        std::function<void(QVBoxLayout&)> sound;
        Kind kind;
    };
    const auto label = [](const QString& text, QColor colour = {}) {
        auto* shown = new QLabel(text);
        if (colour.isValid()) {
            QPalette own = shown->palette();
            own.setColor(QPalette::WindowText, colour);
            shown->setPalette(own);
        }
        return shown;
    };
    const auto symbolButton = [](QColor tint) {
        auto* button = new QPushButton(QStringLiteral("Copy"));
        button->setIcon(QIcon(QPixmap::fromImage(MenuSymbols::image("doc.on.doc", 14, tint, 1.0))));
        return button;
    };
    const std::vector<Case> cases{
        {"a black view", true, [](QVBoxLayout& c) { c.addWidget(new Filled(Qt::black)); },
         [](QVBoxLayout& c) { c.addWidget(new Filled(QColor(60, 60, 64))); }, Kind::allBlack},
        {"a text wider than its label", false,
         [&](QVBoxLayout& c) {
             QLabel* narrow = label(QStringLiteral("Avoid double suggestions in every application"));
             narrow->setFixedWidth(90);
             c.addWidget(narrow, 0, Qt::AlignLeft);
         },
         [&](QVBoxLayout& c) { c.addWidget(label(QStringLiteral("Avoid double suggestions"))); }, Kind::cutText},
        {"a wrapped text kept to two lines", false,
         [&](QVBoxLayout& c) {
             QLabel* text = label(QStringLiteral("If your input method shows its own inline predictions, turn them "
                                                 "off so only Quillora draws ghost text."));
             text->setWordWrap(true);
             text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2);
             c.addWidget(text);
         },
         [&](QVBoxLayout& c) {
             QLabel* text = label(QStringLiteral("If your input method shows its own inline predictions, turn them "
                                                 "off so only Quillora draws ghost text."));
             text->setWordWrap(true);
             c.addWidget(text);
         },
         Kind::cutText},
        {"a text shortened with an ellipsis", false,
         [](QVBoxLayout& c) {
             auto* text = new LineLimitedLabel(QStringLiteral("Firefox ESR: the whole sentence does not fit here"), 1);
             text->setFixedWidth(80);
             c.addWidget(text, 0, Qt::AlignLeft);
         },
         [](QVBoxLayout& c) { c.addWidget(new LineLimitedLabel(QStringLiteral("Firefox ESR"), 1)); }, Kind::cutText},
        {"a text clipped by a pane that does not scroll across", false,
         [&](QVBoxLayout& c) {
             auto* pane = new QScrollArea();
             pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             pane->setWidget(label(QStringLiteral("Choose how suggestions are generated, and more")));
             pane->setFixedSize(120, 60);
             c.addWidget(pane);
         },
         [&](QVBoxLayout& c) {
             auto* pane = new QScrollArea();
             pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
             pane->setWidget(label(QStringLiteral("Choose")));
             pane->setFixedSize(120, 60);
             c.addWidget(pane);
         },
         Kind::cutText},
        {"black text on a dark card", true, [&](QVBoxLayout& c) { c.addWidget(label("Low Power", Qt::black)); },
         [&](QVBoxLayout& c) { c.addWidget(label("Low Power", QColor(236, 236, 236))); }, Kind::lowContrast},
        {"dark grey text on a dark card", true,
         [&](QVBoxLayout& c) { c.addWidget(label("Smallest runtime buffers", QColor(70, 70, 72))); },
         [&](QVBoxLayout& c) { c.addWidget(label("Smallest runtime buffers", QColor(160, 160, 164))); },
         Kind::lowContrast},
        {"a black symbol on a dark button", true, [&](QVBoxLayout& c) { c.addWidget(symbolButton(Qt::black)); },
         [&](QVBoxLayout& c) { c.addWidget(symbolButton(QColor(220, 220, 220))); }, Kind::lowContrast},
        {"a Mac word", false, [&](QVBoxLayout& c) { c.addWidget(label("Apps you turn off from the menu bar")); },
         [&](QVBoxLayout& c) { c.addWidget(label("Apps you turn off from the tray menu")); }, Kind::platformWord},
        {"a Mac key glyph", false, [&](QVBoxLayout& c) { c.addWidget(label(QString::fromUtf8("\u2318Space"))); },
         [&](QVBoxLayout& c) { c.addWidget(label("Ctrl+Space")); }, Kind::platformWord},
        {"a Mac word in a tooltip", false,
         [&](QVBoxLayout& c) {
             QLabel* shown = label("Clipboard");
             shown->setToolTip(QStringLiteral("Optional local pasteboard context"));
             c.addWidget(shown);
         },
         [&](QVBoxLayout& c) {
             QLabel* shown = label("Clipboard");
             shown->setToolTip(QStringLiteral("Optional local clipboard context"));
             c.addWidget(shown);
         },
         Kind::platformWord},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Found faulty = lookAt(test.dark, 320, test.faulty);
        const std::vector<Kind> kinds = faulty.kinds();
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), test.kind), kinds.end())
            << describe(faulty.visual) << describe(faulty.words);
        const Found sound = lookAt(test.dark, 320, test.sound);
        EXPECT_TRUE(sound.kinds().empty()) << describe(sound.visual) << describe(sound.words);
    }
}

TEST_F(ScreenDefectsTest, ForeignWordsAreWholeWordsAndGlyphsAnywhere)
{
    EXPECT_EQ(foreignPlatformWordsIn("Open System Settings, then the Finder"),
              (std::vector<std::string>{"Finder", "System Settings"}));
    EXPECT_EQ(foreignPlatformWordsIn("\u2325Tab and \u21e7Tab"), (std::vector<std::string>{"\u2325", "\u21e7"}));
    EXPECT_TRUE(foreignPlatformWordsIn("Machine, macro, Pathfinder, Dockerfile, popovers").empty());
    EXPECT_EQ(foreignPlatformWordsIn("INPUT MONITORING"), (std::vector<std::string>{"Input Monitoring"}));
}

TEST_F(ScreenDefectsTest, ContrastRatioIsWcags)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.02);
}

}  // namespace screendefectstest
}  // namespace quillora::testing
