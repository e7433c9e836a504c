#include "gui/AddressPanel.h"

#include <QDialogButtonBox>

#include "ui_AddressPanel.h"

AddressPanel::AddressPanel(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AddressPanel>()) {
    m_ui->setupUi(this);
    setModal(false);
    connect(m_ui->addressPanelButtons, &QDialogButtonBox::accepted, this, &AddressPanel::executePressed);
    connect(m_ui->addressPanelButtons, &QDialogButtonBox::rejected, this, &AddressPanel::reject);
}

AddressPanel::~AddressPanel() = default;

// Cancel always closes; the owner hears of it first.
void AddressPanel::reject() {
    emit cancelPressed();
    QDialog::reject();
}

QLineEdit* AddressPanel::addressText() const {
    return m_ui->addressText;
}
