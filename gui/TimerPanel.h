#pragma once

#include <QDialog>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace Ui {
class TimerPanel;
}

// The timer dialog, not modal. OK and Cancel (also Escape and the title bar's close) are
// reported; Cancel closes the dialog, after OK the owner reads the fields and closes it.
class TimerPanel : public QDialog {
    Q_OBJECT

public:
    // Ids of the action radio group, in the order of its choices.
    enum Action : int { StartAction = 0, StopAction = 1, NothingAction = 2 };

    explicit TimerPanel(QWidget* parent = nullptr);
    ~TimerPanel() override;

    QCheckBox* validateCheck() const;
    // Sunday 0 to Saturday 6; null for any other day.
    QCheckBox* dayCheck(int day) const;
    QLineEdit* fireHourText() const;
    QLineEdit* fireMinuteText() const;
    QButtonGroup* actionRadio() const;
    QLineEdit* urlText() const;

signals:
    void executePressed();
    void cancelPressed();

public slots:
    void reject() override;

private:
    std::unique_ptr<Ui::TimerPanel> m_ui;
};
