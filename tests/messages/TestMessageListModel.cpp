/*
 * Drives MessageListModel over a real message list that reads two feeds served by
 * MessageListHarness, at a fixed time. The fixture sets the clock, stores and serves the feeds,
 * starts the harness, and then puts the model and a Qt model tester on top; the global environment
 * supplies the application. A test fills the list with readRSSPages and reads cells through
 * data(). Besides texts and fonts, the tests pin two rules: drawing must leave the defaults file
 * alone, and a read on another thread changes the rows only once the main thread handles its
 * events.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <memory>
#include <thread>

#include "MessageListHarness.h"
#include "messages/MessageListModel.h"
#include "platform/Clock.h"

using Item = MessageListHarness::Item;

namespace {

// Fonts need a GUI application.
class GuiEnvironment : public ::testing::Environment {
public:
    // The platform name must be in the environment before the application is constructed, because
    // Qt picks its plugin there. Offscreen needs no display; a value set by the caller is kept.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "TestMessageListModel";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroyed here, while the test program is still running, and not during static destruction.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};
// GoogleTest takes ownership of the environment. The variable exists so that the registration runs
// during static initialisation, before the tests start.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

const QDateTime fixedNow(QDate(2026, 3, 1), QTime(0, 15), Qt::UTC);  // 09:15 in UTC+9

class FakeControl : public MessageList::Control {
public:
    int dispRSSState() const override { return state; }
    bool isOutputLED() const override { return false; }
    void setDispRSSState(int value) override { state = value; }
    int state = 0;
};

class MessageListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is shared by the whole process, so TearDown has to reset it for tests that
        // follow.
        Clock::setFixed(fixedNow);
        // Feed dates are offsets from the fixed time: 3600 seconds earlier shows as 08:15 and 1800
        // as 08:45. The null third field of "bare" takes away the star that the other two
        // headlines get.
        h.serve("/a.xml", "Site A",
                {{"described", MessageListHarness::rfc822(fixedNow.addSecs(-3600))},
                 {"bare", MessageListHarness::rfc822(fixedNow.addSecs(-1800)), QString()}});
        h.serve("/b.xml", "Site B", {{"undated", QString()}});
        h.storeFeeds({{"/a.xml"}, {"/b.xml"}});
        h.start();
        h.msgList->setControl(&control);
        model = std::make_unique<MessageListModel>(*h.msgList);
        // The tester checks the model when attached and again on its signals; in Fatal mode an
        // inconsistency ends the program, even in a test that asserts nothing about it.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override { Clock::reset(); }

    QString cell(const char* identifier, int row) const {
        return model->data(model->index(row, MessageListModel::columnForIdentifier(identifier))).toString();
    }

    // Members are destroyed in reverse order, so the tester goes before the model it watches, and
    // the model before the harness that holds its list.
    MessageListHarness h;
    FakeControl control;
    std::unique_ptr<MessageListModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(MessageListModelTest, ColumnsByIdentifier) {
    h.msgList->readRSSPages();
    ASSERT_EQ(model->rowCount(), 3);
    // The identifier in the header and columnForIdentifier must be inverses for each column.
    for (int column = 0; column < MessageListModel::ColumnCount; ++column) {
        const QString identifier =
            model->headerData(column, Qt::Horizontal, MessageListModel::IdentifierRole).toString();
        EXPECT_EQ(MessageListModel::columnForIdentifier(identifier), column);
    }
    EXPECT_EQ(MessageListModel::columnForIdentifier("MSGOther"), -1);

    const QList<QStringList> rows = {
        {"1", "03/01 08:15", "Stored /a.xml", "*described"},
        {"2", "03/01 08:45", "Stored /a.xml", " bare"},
        {"3", "*03/01 09:15", "Stored /b.xml", "*undated"},  // first seen now
    };
    for (int row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(QStringList({cell("MSGPresent", row), cell("MSGDate", row), cell("MSGTitle", row),
                               cell("MSGString", row)}),
                  rows[row]);
    }
    // An unknown identifier, or row 3, one past the last of three, gives an empty value.
    EXPECT_EQ(model->valueForIdentifier("MSGOther", 0), QString());
    EXPECT_EQ(model->valueForIdentifier("MSGString", 3), QString());
    EXPECT_FALSE(model->data(model->index(3, 0)).isValid());

    // The first-seen time stays, and redrawing does not rewrite the defaults file.
    h.store().flush();
    // Taken after a flush, so that a write still pending from the read is not blamed on the
    // redraws.
    struct stat before {};
    ASSERT_EQ(::stat(h.home.defaultsPath().toLocal8Bit().constData(), &before), 0);
    Clock::advance(5 * 60 * 1000);
    for (int redraw = 0; redraw < 5; ++redraw)
        EXPECT_EQ(cell("MSGDate", 2), QStringLiteral("*03/01 09:15"));
    h.store().flush();
    struct stat after {};
    ASSERT_EQ(::stat(h.home.defaultsPath().toLocal8Bit().constData(), &after), 0);
    // A file replaced by a new one normally has another inode number, so equal numbers show that
    // it was not replaced.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// The first-seen time of an undated message is recorded when the list is built; drawing the
// table only looks it up, so no cell ever writes (and syncs) the defaults file on the GUI thread.
TEST_F(MessageListModelTest, DrawingTheTableWritesNothing) {
    h.msgList->readRSSPages();
    const QList<DefaultsRecord> recorded = {{{MessageList::PastMessageKey, QStringLiteral("undated")},
                                             {MessageList::PastDateKey, QStringLiteral("03/01 09:15")}}};
    EXPECT_EQ(h.msgList->noDateMessages(), recorded) << "recorded by the read, before any drawing";
    h.store().flush();
    EXPECT_EQ(DefaultsStore(h.home.defaultsPath()).object(MessageList::NoDateMessagesKey).toList().size(), 1)
        << "and on disk";

    // Asks for each cell in the display, font and edit roles, as a view would, so that a write
    // hidden behind one of them shows up in the file.
    const auto drawAll = [this] {
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                for (const int role : {int(Qt::DisplayRole), int(Qt::FontRole), int(Qt::EditRole)})
                    shown.append(model->data(model->index(row, column), role).toString());
        return shown;
    };
    // Flushes first, so pending changes count. The inode number is taken from the open file, so
    // that number and the bytes belong to the same file.
    const auto fileState = [this] {
        h.store().flush();
        QFile file(h.home.defaultsPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        struct stat info {};
        EXPECT_EQ(::fstat(file.handle(), &info), 0);
        return std::make_pair(info.st_ino, file.readAll());
    };
    const auto before = fileState();
    Clock::advance(5 * 60 * 1000);
    drawAll();
    EXPECT_EQ(cell("MSGDate", 2), QStringLiteral("*03/01 09:15"));

    // A headline the no-date list has lost shows the time it is drawn at and is not recorded.
    h.msgList->setNoDateMessages({});
    // A new baseline, because emptying the list is itself a change that reaches the file.
    const auto emptied = fileState();
    drawAll();
    // The clock went on by five minutes from 09:15, and with no record left the cell follows it.
    EXPECT_EQ(cell("MSGDate", 2), QStringLiteral("*03/01 09:20"));
    EXPECT_TRUE(h.msgList->noDateMessages().isEmpty());
    EXPECT_EQ(fileState(), emptied);
    // Shows that fileState does notice a change, without which the equal states above would prove
    // little.
    EXPECT_NE(before, emptied);

    // The next read records it again, at its own time.
    h.msgList->readRSSPages();
    ASSERT_EQ(h.msgList->noDateMessages().size(), 1);
    EXPECT_EQ(h.msgList->noDateMessages().first().value(MessageList::PastDateKey).toString(),
              QStringLiteral("03/01 09:20"));
}

// The mark needs both the current index and state 1. Index 1 is the second row, which otherwise
// shows its number, 2.
TEST_F(MessageListModelTest, CurrentMessageIsMarkedOnlyWhileTheDisplayRuns) {
    h.msgList->readRSSPages();
    h.msgList->setMessageIndex(1);
    EXPECT_EQ(cell("MSGPresent", 1), QStringLiteral("2"));
    control.state = 1;
    h.msgList->renewTableView();
    EXPECT_EQ(cell("MSGPresent", 0), QStringLiteral("1"));
    EXPECT_EQ(cell("MSGPresent", 1), QStringLiteral("▶"));
    EXPECT_EQ(cell("MSGPresent", 2), QStringLiteral("3"));
    // No renewal of the table here: the cell must follow the control's state when it is next asked
    // for.
    control.state = 2;
    EXPECT_EQ(cell("MSGPresent", 1), QStringLiteral("2"));
}

TEST_F(MessageListModelTest, NewMessagesAreBoldUntilTheNextRead) {
    h.msgList->readRSSPages();
    for (int column = 0; column < MessageListModel::ColumnCount; ++column) {
        const QFont font = model->data(model->index(0, column), Qt::FontRole).value<QFont>();
        EXPECT_TRUE(font.bold());
        EXPECT_EQ(font.pointSizeF(), 12.0);
    }
    // The same feeds are read again, so the headlines are already in the previous list and lose
    // the bold font.
    h.msgList->readRSSPages();
    h.msgList->setFontSize(14.0);
    const QFont font = model->data(model->index(0, 0), Qt::FontRole).value<QFont>();
    EXPECT_FALSE(font.bold());
    EXPECT_EQ(font.pointSizeF(), 14.0);
}

TEST_F(MessageListModelTest, ReadOnAnotherThreadReachesTheTableQueued) {
    EXPECT_EQ(model->rowCount(), 0);
    std::thread display([this] { h.msgList->readRSSPages(); });
    display.join();
    // The thread has been joined, so the list already holds its three messages; the model learns
    // of them through an event that processEvents delivers below.
    EXPECT_EQ(model->rowCount(), 0) << "the rows change only on the main thread";
    EXPECT_EQ(h.msgList->messageCount(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(cell("MSGString", 0), QStringLiteral("*described"));
}

}  // namespace
