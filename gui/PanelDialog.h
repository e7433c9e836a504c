#pragma once

#include <QDialog>

class QDialogButtonBox;

// A dialog that is not modal and reports its OK and Cancel (also Escape and the title bar's
// close). Cancel closes it; after OK the owner reads the fields and closes it.
class PanelDialog : public QDialog {
    Q_OBJECT

public:
    explicit PanelDialog(QWidget* parent = nullptr);

public slots:
    void reject() override;

signals:
    void executePressed();
    void cancelPressed();

protected:
    void connectButtons(QDialogButtonBox* buttons);
};
