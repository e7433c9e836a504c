#include "gui/PanelDialog.h"

#include <QDialogButtonBox>

PanelDialog::PanelDialog(QWidget* parent) : QDialog(parent) {
    setModal(false);
}

// Cancel always closes; the owner hears of it first.
void PanelDialog::reject() {
    emit cancelPressed();
    QDialog::reject();
}

void PanelDialog::connectButtons(QDialogButtonBox* buttons) {
    connect(buttons, &QDialogButtonBox::accepted, this, &PanelDialog::executePressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &PanelDialog::reject);
}
