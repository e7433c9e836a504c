/*
 * Lends callers the address field of a dialog; the field is the panel's child and dies with it.
 */
#pragma once

#include <memory>

#include "gui/PanelDialog.h"

class QLineEdit;

namespace Ui {
class AddressPanel;
}

// The feed address dialog.
class AddressPanel : public PanelDialog {
    Q_OBJECT

public:
    explicit AddressPanel(QWidget* parent = nullptr);
    ~AddressPanel() override;

    QLineEdit* addressText() const;

private:
    std::unique_ptr<Ui::AddressPanel> m_ui;
};
