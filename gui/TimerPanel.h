#pragma once

#include <memory>

#include "gui/PanelDialog.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

namespace Ui {
class TimerPanel;
}

// The timer dialog.
class TimerPanel : public PanelDialog {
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
    // Hours 0-23 and minutes 0-59 typed in full; OK is enabled only then.
    bool hasValidTime() const;

private:
    void renewOkButton();

    std::unique_ptr<Ui::TimerPanel> m_ui;
};
