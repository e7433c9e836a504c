#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;

namespace Ui {
class AddressPanel;
}

// The feed address dialog, not modal. OK and Cancel (also Escape and the title bar's close)
// are reported; Cancel closes the dialog, after OK the owner reads the address and closes it.
class AddressPanel : public QDialog {
    Q_OBJECT

public:
    explicit AddressPanel(QWidget* parent = nullptr);
    ~AddressPanel() override;

    QLineEdit* addressText() const;

signals:
    void executePressed();
    void cancelPressed();

public slots:
    void reject() override;

private:
    std::unique_ptr<Ui::AddressPanel> m_ui;
};
