#include "gui/TimerPanel.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QIntValidator>

#include "ui_TimerPanel.h"

TimerPanel::TimerPanel(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TimerPanel>()) {
    m_ui->setupUi(this);
    setModal(false);
    m_ui->actionRadio->setId(m_ui->startRadio, StartAction);
    m_ui->actionRadio->setId(m_ui->stopRadio, StopAction);
    m_ui->actionRadio->setId(m_ui->nothingRadio, NothingAction);
    // Any whole number may be typed: an hour of 25 is stored and simply never fires.
    m_ui->fireHourText->setValidator(new QIntValidator(0, 9999, this));
    m_ui->fireMinuteText->setValidator(new QIntValidator(0, 9999, this));
    connect(m_ui->timerPanelButtons, &QDialogButtonBox::accepted, this, &TimerPanel::executePressed);
    connect(m_ui->timerPanelButtons, &QDialogButtonBox::rejected, this, &TimerPanel::reject);
}

TimerPanel::~TimerPanel() = default;

// Cancel always closes; the owner hears of it first.
void TimerPanel::reject() {
    emit cancelPressed();
    QDialog::reject();
}

QCheckBox* TimerPanel::validateCheck() const {
    return m_ui->validateCheck;
}

QCheckBox* TimerPanel::dayCheck(int day) const {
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
