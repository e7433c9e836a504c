/*
 * Shows the windows offscreen, lays them out, measures their labels and buttons with clipped() and
 * writes pictures with save(). A window takes its texts from the global language, so tests that
 * loop over languages set it before constructing one and return to Japanese at the end. The main
 * window is filled from a MessageListHarness, whose feeds come from a local server. The first test
 * proves clipped() itself, on which the others rely.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include "WidgetsEnvironment.h"
#include "feeds/RSSListModel.h"
#include "gui/AddressPanel.h"
#include "gui/LEDWindow.h"
#include "gui/MainWindow.h"
#include "gui/RSSView.h"
#include "gui/StartupWindow.h"
#include "gui/TimerPanel.h"
#include "messages/MessageListHarness.h"
#include "messages/MessageListModel.h"
#include "platform/Localization.h"

// Renders every window at its default size into build/screenshots (kept as CI artefacts) and
// checks that no label or button is squeezed below the size its text needs.
namespace {

// mkpath creates missing parents and also succeeds when the directory exists, so it can run before
// every picture.
QString screenshotDir() {
    const QString dir = QStringLiteral(ORVANTA_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Pending layout and paint events are handled before the grab, so the picture shows the state just
// set. The ASSERT leaves only this helper: the calling test is marked failed but carries on with
// its remaining windows.
void save(QWidget& window, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = screenshotDir() + u'/' + name + QStringLiteral(".png");
    ASSERT_TRUE(window.grab().save(path)) << path.toStdString();
}

// Each visible label and button with a text gets at least its size hint; fields whose text
// may run long (the status line) are told to ignore it and are skipped.
QStringList clipped(QWidget& window) {
    QStringList out;
    QList<QWidget*> widgets;
    for (QLabel* label : window.findChildren<QLabel*>())
        widgets.append(label);
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        widgets.append(button);
    for (QWidget* widget : widgets) {
        // isVisibleTo asks whether the widget would show if the window did, which drops explicitly
        // hidden widgets and the pages of unselected tabs. To measure another page, select its tab
        // first.
        if (!widget->isVisibleTo(&window) || widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            continue;
        // The scroll arrows of a tab bar are buttons sized by their owner, not by their hint.
        if (qobject_cast<QTabBar*>(widget->parentWidget()) != nullptr)
            continue;
        // QLabel and QAbstractButton have no common base with a text() method, but both have a
        // "text" property, so one lookup serves the mixed list.
        const QString text = widget->property("text").toString();
        if (text.isEmpty())
            continue;
        const QSize need = widget->sizeHint();
        // Falling short in one direction is enough. An entry gives the actual size first and the
        // needed size after it, so the test button below reads as 20x10 < its hint.
        if (widget->width() < need.width() || widget->height() < need.height())
            out.append(QStringLiteral("%1 \"%2\": %3x%4 < %5x%6")
                           .arg(widget->objectName(), text)
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(need.width())
                           .arg(need.height()));
    }
    return out;
}

// Each window in both languages: English texts are longer, Japanese ones need the wide glyphs.
const char* const languages[] = {"ja", "en"};

// Japanese pictures carry the plain name and others get "-en", so "startup" style names stay
// unmarked and the two runs of a loop do not overwrite each other. A third language would share
// the English names.
QString suffix(const char* language) {
    return QString::fromLatin1(language) == QLatin1String("ja") ? QString() : QStringLiteral("-en");
}

// A control with fixed answers: the setter drops its value, so the state stays 0 whatever the
// message list sets, and output to the LED stays off.
class StoppedControl : public MessageList::Control {
public:
    int dispRSSState() const override { return 0; }
    bool isOutputLED() const override { return false; }
    void setDispRSSState(int) override {}
};

// The check itself: a squeezed button is reported, a hidden one is not.
TEST(WindowScreensTest, CheckSeesASqueezedButton) {
    QWidget window;
    auto* squeezed = new QPushButton(QStringLiteral("とても長いボタンの文字"), &window);
    squeezed->setObjectName(QStringLiteral("squeezed"));
    // There is no layout in this window, so nothing enlarges the button again: 20 by 10 pixels is
    // far below what the text needs.
    squeezed->setGeometry(0, 0, 20, 10);
    auto* hidden = new QPushButton(QStringLiteral("隠れたボタン"), &window);
    hidden->setGeometry(0, 20, 20, 10);
    // An explicit hide() survives the show() of the parent; without it the child would appear
    // along with the window and be reported as a second entry.
    hidden->hide();
    window.show();
    const QStringList found = clipped(window);
    // Fatal, because first() must not be called on an empty list.
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found.first().startsWith(QStringLiteral("squeezed"))) << found.first().toStdString();
}

TEST(WindowScreensTest, MainWindowTabsFitTheirTexts) {
    // A few feeds and messages, so the tables show what a user sees.
    MessageListHarness h;
    // The current time in UTC, in the date format the served items use for pubDate.
    const QString now = MessageListHarness::rfc822(QDateTime::currentDateTimeUtc());
    // The second item passes an empty description; the items that leave it out get the harness
    // default "Text".
    h.serve("/news.xml", "ニュースサイト",
            {{"新しい駅が来春開業へ", now}, {"週末は晴れ、気温は平年並み", now, QString()}});
    h.serve("/tech.xml", "Tech Daily", {{"A new release of the compiler is out", now}});
    // Must come before start(), which builds the feed list from the store and writes an empty one
    // when nothing is stored. The third feed is disabled and has no page on the server.
    h.storeFeeds({{"/news.xml"}, {"/tech.xml"}, {"/old.xml", false}});
    h.start();
    StoppedControl control;
    // Set before the read, so the message list already has its control when the pages come in.
    h.msgList->setControl(&control);
    h.msgList->readRSSPages();
    // Both models refer to objects owned by the harness, which is declared first and so outlives
    // them. They are shared by the windows of both languages.
    RSSListModel feeds(*h.rssList);
    MessageListModel messages(*h.msgList);

    for (const char* language : languages) {
        SCOPED_TRACE(language);
        // Has to precede the window, which is built anew in each round.
        Localization::setLanguage(QString::fromLatin1(language));
        MainWindow window;
        window.setFeedModel(&feeds);
        window.setMessageModel(&messages);
        window.setDescriptionButtonEnabled(true);
        window.show();
        for (const QString& identifier : {MainWindow::ListIdentifier, MainWindow::MessageIdentifier,
                                          MainWindow::TimerIdentifier, MainWindow::SetupIdentifier}) {
            SCOPED_TRACE(identifier.toStdString());
            window.selectTab(identifier);
            // Lets the newly selected page be laid out; its widgets would otherwise be measured
            // with stale sizes.
            QCoreApplication::processEvents();
            EXPECT_GE(window.width(), window.minimumSizeHint().width());
            EXPECT_GE(window.height(), window.minimumSizeHint().height());
            // Comparing with an empty list, rather than testing for emptiness, makes a failure
            // print the squeezed widgets.
            EXPECT_EQ(clipped(window), QStringList());
            // Every page shows all of itself at the default size, without scrolling.
            for (QScrollArea* area : window.tabPage(identifier)->findChildren<QScrollArea*>())
                EXPECT_FALSE(area->verticalScrollBar()->isVisible() ||
                             area->horizontalScrollBar()->isVisible())
                    << area->objectName().toStdString();
            save(window, QStringLiteral("main-") + identifier + suffix(language));
        }
        // The loop above ends on another tab, so the message page is selected again before its
        // description drawer opens. The drawer takes width from the page, so the texts are
        // measured once more.
        window.selectTab(MainWindow::MessageIdentifier);
        window.setDescriptionButtonState(true);
        window.setDescriptionDrawerOpen(true);
        window.showDescription(QStringLiteral("詳細記事の本文がここに表示されます。"));
        QCoreApplication::processEvents();
        EXPECT_EQ(clipped(window), QStringList());
        save(window, QStringLiteral("main-message-description") + suffix(language));
    }
    // Later tests in the program count on Japanese. The checks above do not leave this function
    // early, so this line is reached after a failed expectation too.
    Localization::setLanguage(QStringLiteral("ja"));
}

TEST(WindowScreensTest, LEDWindowWithAndWithoutItsDrawer) {
    LEDWindow window;
    window.show();
    QCoreApplication::processEvents();
    // A ruled dark board with a few lit dots, as the LED picture looks.
    QImage picture(window.scrollView()->size(), QImage::Format_RGB32);
    // The picture has the size of the scroll view, which is why events were processed after
    // show().
    picture.fill(QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    for (int x = 0; x < picture.width(); x += 4)
        painter.drawLine(x, 0, x, picture.height());
    for (int y = 0; y < picture.height(); y += 4)
        painter.drawLine(0, y, picture.width(), y);
    // Ruled lines every 4 pixels leave cells of 3 by 3. At x = 8 the dot fills columns 9 to 11
    // between the lines at 8 and 12, and rows 21 to 23 between those at 20 and 24.
    for (int x = 8; x < 200; x += 8)
        painter.fillRect(x + 1, 21, 3, 3, Qt::red);
    // Painting has to be finished before the image is handed over, as QImage copies share their
    // pixels.
    painter.end();
    window.setImage(picture);
    save(window, QStringLiteral("led"));
    window.setLedDrawerOpen(true);
    window.showDescription(QStringLiteral("記事の本文"));
    save(window, QStringLiteral("led-drawer"));
    // Measured after save() has processed the events, so the sizes are those with the drawer open.
    EXPECT_EQ(clipped(window), QStringList());
}

TEST(WindowScreensTest, StartupWindowFitsItsText) {
    StartupWindow window;
    // The window is shown and given its access text before measuring, so the check sees it as it
    // looks during a start.
    window.showCentered();
    window.startIndicator();
    window.setAccessText(QStringLiteral("http://127.0.0.1/feed.xml"));
    EXPECT_EQ(clipped(window), QStringList());
    save(window, QStringLiteral("startup"));
}

TEST(WindowScreensTest, DialogsFitTheirTexts) {
    for (const char* language : languages) {
        SCOPED_TRACE(language);
        Localization::setLanguage(QString::fromLatin1(language));
        // Both panels live inside the loop body, so each round builds them in its own language and
        // destroys them before the next switch.
        TimerPanel timer;
        timer.show();
        EXPECT_EQ(clipped(timer), QStringList());
        save(timer, QStringLiteral("timer-panel") + suffix(language));
        AddressPanel address;
        address.show();
        EXPECT_EQ(clipped(address), QStringList());
        save(address, QStringLiteral("address-panel") + suffix(language));
    }
    Localization::setLanguage(QStringLiteral("ja"));
}

}  // namespace
