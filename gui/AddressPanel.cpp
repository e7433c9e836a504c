/*
 * Builds the dialog from its form; the destructor is defined here because unique_ptr needs
 * Ui::AddressPanel complete.
 */
#include "gui/AddressPanel.h"

#include "ui_AddressPanel.h"

AddressPanel::AddressPanel(QWidget* parent)
    : PanelDialog(parent), m_ui(std::make_unique<Ui::AddressPanel>()) {
    m_ui->setupUi(this);
    connectButtons(m_ui->addressPanelButtons);
}

AddressPanel::~AddressPanel() = default;

QLineEdit* AddressPanel::addressText() const {
    return m_ui->addressText;
}
