/*
 * Wraps the form in accessors and keeps its OK button in step with the two time fields. The
 * constructor gives the radio buttons their ids and the fields their number ranges; after that an
 * edit of either field runs renewOkButton, which asks hasValidTime. Reading the choices back is
 * left to the caller.
 */
#include "gui/TimerPanel.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

#include "ui_TimerPanel.h"

TimerPanel::TimerPanel(QWidget* parent) : PanelDialog(parent), m_ui(std::make_unique<Ui::TimerPanel>()) {
    m_ui->setupUi(this);
    m_ui->actionRadio->setId(m_ui->startRadio, StartAction);
    m_ui->actionRadio->setId(m_ui->stopRadio, StopAction);
    m_ui->actionRadio->setId(m_ui->nothingRadio, NothingAction);
    // Only a time of day: 25:99 would be stored as a timer that never fires. The validators
    // still let "2" become "23" on the way, so OK waits for a whole time.
    m_ui->fireHourText->setValidator(new QIntValidator(0, 23, this));
    m_ui->fireMinuteText->setValidator(new QIntValidator(0, 59, this));
    for (QLineEdit* field : {m_ui->fireHourText, m_ui->fireMinuteText})
        connect(field, &QLineEdit::textChanged, this, &TimerPanel::renewOkButton);
    connectButtons(m_ui->timerPanelButtons);
    // The connections above report later edits only, so the state for the texts the form starts
    // with is set here.
    renewOkButton();
}

// An empty field is unfinished input to QIntValidator, so it makes the time invalid just as hour
// 24 does.
bool TimerPanel::hasValidTime() const {
    return m_ui->fireHourText->hasAcceptableInput() && m_ui->fireMinuteText->hasAcceptableInput();
}

void TimerPanel::renewOkButton() {
    m_ui->timerPanelButtons->button(QDialogButtonBox::Ok)->setEnabled(hasValidTime());
}

// Defined here, where Ui::TimerPanel is complete, because unique_ptr needs the full type to delete
// it.
TimerPanel::~TimerPanel() = default;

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
