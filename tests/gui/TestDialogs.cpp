/*
 * Checks the dialog functions in two ways: through Dialogs::TestHook, which answers from queues
 * filled beforehand and records what was asked, and through alertBox(), which builds the real
 * message box without showing it. A hook lives for one test, so queued answers and records do not
 * carry over to the next.
 */
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include "WidgetsEnvironment.h"
#include "gui/Dialogs.h"

namespace {

// A two-button alert: title, explanation, the confirming button, then the cancelling one.
const Dialogs::Alert deleteAlert{"DeleteRSSURL", "DeleteRSSInfo", "Delete", "Cancel"};

TEST(DialogsTest, HookAnswersAlertsInOrderAndRecordsThem) {
    Dialogs::TestHook hook;
    hook.answerNextAlert(true);
    hook.answerNextAlert(false);
    // The answers leave the queue first in, first out: true for the first alert and false for the
    // second.
    EXPECT_TRUE(Dialogs::runAlert(nullptr, deleteAlert));
    EXPECT_FALSE(Dialogs::runAlert(nullptr, deleteAlert));
    ASSERT_EQ(hook.alerts.size(), 2);
    EXPECT_EQ(hook.alerts[0].messageText, "DeleteRSSURL");
    EXPECT_EQ(hook.alerts[1].secondButton, "Cancel");
}

// Nothing queued: the alert is cancelled, a one-button alert is acknowledged.
TEST(DialogsTest, EmptyQueueAnswersAsTheUsersCancel) {
    Dialogs::TestHook hook;
    EXPECT_FALSE(Dialogs::runAlert(nullptr, deleteAlert));
    // The empty fourth value means there is no second button and so nothing to cancel with, hence
    // true here and false above.
    EXPECT_TRUE(Dialogs::runAlert(nullptr, {"OpenURLError", "OpenURLErrInfo", "Understand", {}}));
    EXPECT_TRUE(Dialogs::openFile(nullptr, {}).isEmpty());
    EXPECT_FALSE(Dialogs::chooseColor(nullptr, Qt::red, "色").has_value());
    EXPECT_EQ(hook.alerts.size(), 2);
}

TEST(DialogsTest, HookChoosesFilesAndColours) {
    Dialogs::TestHook hook;
    hook.chooseNextFile("/tmp/list.rssurl");
    // An empty path is a queued answer too, and stands for a panel that was cancelled.
    hook.chooseNextFile(QString());
    hook.chooseNextColor(Qt::green);
    const Dialogs::FilePanel panel{"指定ブラウザの選択", "選択", "/usr/bin", {}, {}};
    // Open and save panels draw on one queue, so this call takes the path and the next one the
    // empty entry.
    EXPECT_EQ(Dialogs::saveFile(nullptr, {"書き出し", {}, {}, {"RSS list (*.rssurl)"}, "list.rssurl"}),
              "/tmp/list.rssurl");
    EXPECT_TRUE(Dialogs::openFile(nullptr, panel).isEmpty());
    ASSERT_EQ(hook.filePanels.size(), 2);
    EXPECT_EQ(hook.filePanels[1].title, "指定ブラウザの選択");
    EXPECT_EQ(hook.filePanels[1].prompt, "選択");
    EXPECT_EQ(Dialogs::chooseColor(nullptr, Qt::red, "色"), QColor(Qt::green));
    EXPECT_EQ(hook.colorPanels, 1);
}

// The box a user meets carries its kind's icon and the alert's buttons, Escape on the second.
TEST(DialogsTest, TheAlertBoxShowsTheIconOfItsKind) {
    struct Case {
        Dialogs::Kind kind;
        QMessageBox::Icon icon;
    };
    for (const Case c : {Case{Dialogs::Kind::Information, QMessageBox::Information},
                         Case{Dialogs::Kind::Warning, QMessageBox::Warning},
                         Case{Dialogs::Kind::Critical, QMessageBox::Critical}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // A copy, since deleteAlert is shared by the tests and just the kind changes.
        Dialogs::Alert alert = deleteAlert;
        alert.kind = c.kind;
        const std::unique_ptr<QMessageBox> box = Dialogs::alertBox(nullptr, alert);
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_FALSE(box->iconPixmap().isNull());
        EXPECT_EQ(box->text(), "DeleteRSSURL");
        EXPECT_EQ(box->informativeText(), "DeleteRSSInfo");
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), "Delete");
        ASSERT_NE(box->escapeButton(), nullptr);
        // escapeButton() returns the abstract button type, so it is cast to read the text as a
        // push button.
        EXPECT_EQ(qobject_cast<QPushButton*>(box->escapeButton())->text(), "Cancel");
    }
}

}  // namespace
