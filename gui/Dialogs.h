#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

// Every modal alert and file panel of the application goes through here. While a TestHook
// lives, nothing is shown: each request is recorded and answered from the hook's queue, and an
// empty queue answers as the user's cancel would, so a test never waits on a window.
// Main thread only.
class Dialogs {
public:
    // Which icon the alert carries: what happened, a choice to think twice about, or a failure
    // the user must act on.
    enum class Kind { Information, Warning, Critical };

    struct Alert {
        QString messageText;
        QString informativeText;
        QString defaultButton;
        QString secondButton;  // empty: the alert has one button
        Kind kind = Kind::Warning;
    };

    struct FilePanel {
        QString title;
        QString prompt;           // the confirming button; empty keeps the platform's
        QString directory;        // where the panel starts
        QStringList nameFilters;  // "Feed list (*.rssurl)"; empty: any file
        QString suggestedName;    // save panels only
    };

    // True when the default button was pressed.
    static bool runAlert(QWidget* parent, const Alert& alert);
    // The box runAlert shows, not yet shown; its default button is the alert's default one.
    static std::unique_ptr<QMessageBox> alertBox(QWidget* parent, const Alert& alert);
    // The chosen path, or empty when the user cancelled.
    static QString openFile(QWidget* parent, const FilePanel& panel);
    static QString saveFile(QWidget* parent, const FilePanel& panel);
    static std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial, const QString& title);

    class TestHook {
    public:
        TestHook();
        ~TestHook();
        TestHook(const TestHook&) = delete;
        TestHook& operator=(const TestHook&) = delete;

        void answerNextAlert(bool pressDefault) { m_alertAnswers.push_back(pressDefault); }
        // An empty path answers as a cancelled panel.
        void chooseNextFile(const QString& path) { m_files.push_back(path); }
        void chooseNextColor(const QColor& color) { m_colors.push_back(color); }

        // What was asked, in order.
        QList<Alert> alerts;
        QList<FilePanel> filePanels;
        int colorPanels = 0;

    private:
        friend class Dialogs;
        std::deque<bool> m_alertAnswers;
        std::deque<QString> m_files;
        std::deque<QColor> m_colors;
    };

private:
    static QString runFilePanel(QWidget* parent, const FilePanel& panel, bool save);
    static TestHook* s_hook;
};
