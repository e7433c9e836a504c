/*
 * Builds the timer form and hands out its input widgets. The panel keeps no timer data itself: its
 * caller fills the widgets before showing it and reads them back when the dialog is executed.
 */
#include "gui/TimerPanel.h"

#include <QButtonGroup>
#include <QIntValidator>

#include "ui_TimerPanel.h"

TimerPanel::TimerPanel(QWidget* parent) : PanelDialog(parent), m_ui(std::make_unique<Ui::TimerPanel>()) {
    m_ui->setupUi(this);
    // Possible only after setupUi(), which makes the group and buttons. The ids let a caller
    // translate checkedId() without knowing the buttons.
    m_ui->actionRadio->setId(m_ui->startRadio, StartAction);
    m_ui->actionRadio->setId(m_ui->stopRadio, StopAction);
    m_ui->actionRadio->setId(m_ui->nothingRadio, NothingAction);
    // Any whole number may be typed: an hour of 25 is stored and simply never fires.
    m_ui->fireHourText->setValidator(new QIntValidator(0, 9999, this));
    m_ui->fireMinuteText->setValidator(new QIntValidator(0, 9999, this));
    connectButtons(m_ui->timerPanelButtons);
}

TimerPanel::~TimerPanel() = default;

QCheckBox* TimerPanel::validateCheck() const {
    return m_ui->validateCheck;
}

QCheckBox* TimerPanel::dayCheck(int day) const {
    // The position in this array is the day number, which the timer tab also uses as the bit
    // number in its day mask.
    QCheckBox* const days[] = {m_ui->sundayCheck,    m_ui->mondayCheck,   m_ui->tuesdayCheck,
                               m_ui->wednesdayCheck, m_ui->thursdayCheck, m_ui->fridayCheck,
                               m_ui->saturdayCheck};
    return day >= 0 && day < 7 ? days[day] : nullptr;
}

QLineEdit* TimerPanel::fireHourText() const {
    return m_ui->fireHourText;
}

QLineEdit* TimerPanel::fireMinuteText() const {
    return m_ui->fireMinuteText;
}

QButtonGroup* TimerPanel::actionRadio() const {
    return m_ui->actionRadio;
}

QLineEdit* TimerPanel::urlText() const {
    return m_ui->urlText;
}
