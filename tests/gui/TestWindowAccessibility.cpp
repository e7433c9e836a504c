/*
 * Builds the application's windows in Japanese and then in English and walks their child widgets,
 * asserting on accessible names, buddies, mnemonics and leftover Japanese. The language is global
 * state, so the fixture sets it before a test body constructs Windows and puts Japanese back
 * afterwards. The helpers use EXPECT rather than ASSERT, so one run lists the failures of a whole
 * window. The LED test at the end stands outside the fixture and runs in the language that is
 * current.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <memory>

#include "WidgetsEnvironment.h"
#include "gui/AddressPanel.h"
#include "gui/LEDWindow.h"
#include "gui/MainWindow.h"
#include "gui/RSSTextField.h"
#include "gui/RSSView.h"
#include "gui/StartupWindow.h"
#include "gui/TimerPanel.h"
#include "platform/Localization.h"

namespace {

// Labels that show a state rather than name a control.
const QStringList statusLabels{"statusText", "startupLabel", "accessField"};

// Qt's accessibility cache owns the interface, so it is not deleted here. A widget without one
// yields an empty string, which checkWindow reports in the same way as a missing name.
QString nameOf(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face == nullptr ? QString() : face->text(QAccessible::Name);
}

// The mnemonic letter of a text, or a null character when it has none.
QChar mnemonic(const QString& text) {
    // Stopping one short of the end keeps text[i + 1] in range; a lone "&" as the last character
    // therefore counts as no mnemonic.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            // "&&" is Qt's escape for a literal ampersand. Upper case makes "&s" and "&S" the same
            // letter: "表示開始(&S)" gives S.
            if (text[i + 1] != u'&')
                return text[i + 1].toUpper();
            // Steps over the second half of "&&", or it would be taken for the start of a
            // mnemonic. In "A && &B" the pair at 2 and 3 is passed and the "&" at 5 gives B.
            ++i;
        }
    }
    return QChar();
}

// Decides which widgets must carry an accessible name. The exclusions have to come first, because
// the corner button and the scroll arrows are buttons themselves and would pass the casts below.
bool isInteractive(QWidget* widget) {
    if (qobject_cast<QScrollBar*>(widget) != nullptr)
        return false;
    // The table's corner button and the tab bar's scroll arrows belong to their owners.
    if (qobject_cast<QAbstractItemView*>(widget->parentWidget()) != nullptr ||
        qobject_cast<QTabBar*>(widget->parentWidget()) != nullptr)
        return false;
    // qobject_cast also accepts subclasses, so the QAbstractButton test covers push buttons, check
    // boxes and radio buttons alike.
    return qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QLineEdit*>(widget) != nullptr ||
           qobject_cast<QComboBox*>(widget) != nullptr || qobject_cast<QSlider*>(widget) != nullptr ||
           qobject_cast<QAbstractItemView*>(widget) != nullptr ||
           qobject_cast<QTextEdit*>(widget) != nullptr || qobject_cast<QTabWidget*>(widget) != nullptr ||
           qobject_cast<RSSView*>(widget) != nullptr;
}

// Every window and dialog of the application, built in the current language.
struct Windows {
    MainWindow main;
    LEDWindow led;
    StartupWindow startup;
    AddressPanel address;
    TimerPanel timer;

    // The pointers lead to members of this struct: they are valid only while it lives and must not
    // be deleted.
    QList<QWidget*> all() { return {&main, &led, &startup, &address, &timer}; }
};

// What a screen reader reads, for every control of every window: a name for each, a buddy for
// each label, a mnemonic for each button and each label that names a field.
void checkWindow(QWidget* window) {
    const QString where = window->objectName();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // findChildren descends through the whole object tree, so it also meets menus and other
        // children that are windows of their own. Names starting with "qt_" are those Qt gives to
        // its internal helper widgets.
        if (widget->window() != window || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString what = where + QLatin1Char('/') + widget->objectName();
        if (isInteractive(widget)) {
            // Trimming makes a name of nothing but blanks fail too.
            EXPECT_FALSE(nameOf(widget).trimmed().isEmpty()) << qPrintable(what) << " has no accessible name";
        }
        auto* label = qobject_cast<QLabel*>(widget);
        // A label that is empty at construction is passed over, since it has no text to lend to a
        // field.
        if (label != nullptr && qobject_cast<RSSTextField*>(widget) == nullptr &&
            !statusLabels.contains(widget->objectName()) && !label->text().isEmpty()) {
            // Without a buddy, the mnemonic of a label has no widget to move the focus to.
            EXPECT_NE(label->buddy(), nullptr) << qPrintable(what) << " has no buddy";
            // The object name decides: a label whose name ends in "Label" needs a mnemonic as
            // well, any other label just the buddy.
            if (widget->objectName().endsWith(QLatin1String("Label"))) {
                EXPECT_FALSE(mnemonic(label->text()).isNull()) << qPrintable(what) << " has no mnemonic";
            }
        }
        auto* button = qobject_cast<QAbstractButton*>(widget);
        // isInteractive is asked again to leave out the corner button and scroll arrows. Buttons
        // placed directly in a QDialogButtonBox are exempt, and a button without text needs only
        // its accessible name.
        if (button != nullptr && isInteractive(widget) &&
            qobject_cast<QDialogButtonBox*>(widget->parentWidget()) == nullptr && !button->text().isEmpty()) {
            EXPECT_FALSE(mnemonic(button->text()).isNull())
                << qPrintable(what) << " \"" << qPrintable(button->text()) << "\" has no mnemonic";
        }
    }
}

// In a dialog one letter reaches one control.
void checkMnemonicsAreUnique(QWidget* dialog) {
    // Maps each letter to the text that last claimed it. After a clash the newer text replaces the
    // older, so a third claimant is reported against the second.
    QMap<QChar, QString> taken;
    // Hidden widgets count too, as visibility is not asked. Widgets that are neither label nor
    // button leave the text empty and drop out at the null letter.
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        const QChar letter = mnemonic(text);
        if (letter.isNull())
            continue;
        EXPECT_FALSE(taken.contains(letter)) << qPrintable(dialog->objectName()) << ": " << qPrintable(text)
                                             << " and " << qPrintable(taken.value(letter));
        taken.insert(letter, text);
    }
}

// The parameter is the language code. A fatal failure in SetUp skips the test body, so no window
// is checked in the wrong language; TearDown runs even then and restores the language
// WidgetsEnvironment chose.
class WindowAccessibilityTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(Localization::setLanguage(QString::fromLatin1(GetParam()))); }
    void TearDown() override { Localization::setLanguage(QStringLiteral("ja")); }
};

TEST_P(WindowAccessibilityTest, EveryControlIsNamedEveryLabelHasABuddyAndButtonsHaveMnemonics) {
    Windows windows;
    for (QWidget* window : windows.all()) {
        SCOPED_TRACE(window->objectName().toStdString());
        checkWindow(window);
    }
    // Uniqueness is asked of the two panels only, not of the main window.
    checkMnemonicsAreUnique(&windows.address);
    checkMnemonicsAreUnique(&windows.timer);
    for (QAction* action : windows.main.findChildren<QAction*>()) {
        // Separators and actions that merely open a submenu are skipped, and so are actions
        // without an object name.
        if (!action->isSeparator() && action->menu() == nullptr && !action->objectName().isEmpty()) {
            EXPECT_FALSE(action->text().isEmpty()) << qPrintable(action->objectName());
        }
    }
}

TEST_P(WindowAccessibilityTest, MainButtonsExplainThemselvesAndPreferencesHaveTheirShortcut) {
    Windows windows;
    for (QPushButton* button :
         {windows.main.startDispButton(), windows.main.getRSSButton(), windows.main.drawerButton()})
        EXPECT_FALSE(button->toolTip().isEmpty()) << qPrintable(button->objectName());
    // Qt maps "Ctrl" in a key sequence to the Command key on macOS, so one expectation serves both
    // keyboards.
    EXPECT_EQ(windows.main.menuAction("actPreferences")->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
}

// The texts a user sees are all in the chosen language: in English no Japanese is left over
// (the language pop-up names Japanese in Japanese on purpose).
TEST_P(WindowAccessibilityTest, TheWindowsSpeakTheChosenLanguage) {
    const bool english = QString::fromLatin1(GetParam()) == QLatin1String("en");
    Windows windows;
    QStringList texts;
    for (QWidget* window : windows.all()) {
        texts << window->windowTitle();
        // The items of combo boxes are not gathered, only the kinds of text picked out below.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
            if (auto* box = qobject_cast<QGroupBox*>(widget))
                texts << box->title();
            // Tab titles are painted by the tab bar and are not child widgets, so they have to be
            // read by index.
            if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i)
                    texts << tabs->tabText(i);
            }
            texts << widget->toolTip() << widget->accessibleName();
        }
        for (QAction* action : window->findChildren<QAction*>())
            texts << action->text();
        for (QMenu* menu : window->findChildren<QMenu*>())
            texts << menu->title();
    }
    const auto isJapanese = [](const QString& text) {
        for (const QChar c : text) {
            // Kana, kanji and full-width forms lie above this bound, while typographic signs used
            // in English stay below it: "表" (U+8868) counts as Japanese, "…" (U+2026) does not.
            if (c.unicode() >= 0x3000)
                return true;
        }
        return false;
    };
    // In the Japanese run this loop asserts nothing; the two exact texts after it are what prove
    // that language.
    for (const QString& text : texts) {
        if (english) {
            EXPECT_FALSE(isJapanese(text)) << qPrintable(text);
        }
    }
    EXPECT_EQ(windows.main.startDispButton()->text(), english ? "&Start" : "表示開始(&S)");
    EXPECT_EQ(windows.main.menuAction("actDescriptionDrawer")->text(),
              english ? "Show Description" : "詳細記事画面を開く");
}

// Each TEST_P above runs once per value. A further language also needs its own expected texts in
// TheWindowsSpeakTheChosenLanguage, which treats everything but "en" as Japanese.
INSTANTIATE_TEST_SUITE_P(Languages, WindowAccessibilityTest, ::testing::Values("ja", "en"));

// The virtual LED is a picture of dots; the text behind them is its description.
TEST(LEDWindowAccessibilityTest, TheViewDescribesTheTextItShows) {
    LEDWindow window;
    window.setShownText(QStringLiteral("【Site】 A headline"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window.scrollView());
    // Fatal, because the next lines dereference the interface.
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("【Site】 A headline"));
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
}

}  // namespace
