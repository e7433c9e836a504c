/*
 * Runs the application's modal questions and turns each outcome into a plain value: a bool, a path
 * or an optional colour. Every call that would open a window looks at s_hook first and, when it is
 * set, notes the request and takes the answer from the front of a queue. Otherwise a Qt dialog is
 * built and run until the user closes it. Opening and saving share one routine that differs only
 * by a flag.
 */
#include "gui/Dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

Dialogs::TestHook* Dialogs::s_hook = nullptr;

Dialogs::TestHook::TestHook() {
    // The newest hook takes over; one made earlier is no longer asked, even after the newer one is
    // gone.
    s_hook = this;
}

Dialogs::TestHook::~TestHook() {
    // A hook that a later one has replaced must not clear the pointer to its successor.
    if (s_hook == this)
        s_hook = nullptr;
}

bool Dialogs::runAlert(QWidget* parent, const Alert& alert) {
    if (s_hook != nullptr) {
        s_hook->alerts.append(alert);
        // With no answer queued, a one-button alert gives true, as its only button is the default
        // one, and a two-button alert gives false.
        if (s_hook->m_alertAnswers.empty())
            return alert.secondButton.isEmpty();
        const bool answer = s_hook->m_alertAnswers.front();
        s_hook->m_alertAnswers.pop_front();
        return answer;
    }
    const std::unique_ptr<QMessageBox> box = alertBox(parent, alert);
    box->exec();
    // Escape counts as a click on the escape button, so it gives false with two buttons and true
    // with one.
    return box->clickedButton() == box->defaultButton();
}

std::unique_ptr<QMessageBox> Dialogs::alertBox(QWidget* parent, const Alert& alert) {
    auto box = std::make_unique<QMessageBox>(parent);
    switch (alert.kind) {
        case Kind::Information:
            box->setIcon(QMessageBox::Information);
            break;
        case Kind::Warning:
            box->setIcon(QMessageBox::Warning);
            break;
        case Kind::Critical:
            box->setIcon(QMessageBox::Critical);
            break;
    }
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    QPushButton* defaultButton = box->addButton(alert.defaultButton, QMessageBox::AcceptRole);
    // Closing the box has to stand for a button: the second one if there is one, else the only
    // one.
    if (!alert.secondButton.isEmpty())
        box->setEscapeButton(box->addButton(alert.secondButton, QMessageBox::RejectRole));
    else
        box->setEscapeButton(defaultButton);
    box->setDefaultButton(defaultButton);
    return box;
}

QString Dialogs::openFile(QWidget* parent, const FilePanel& panel) {
    return runFilePanel(parent, panel, false);
}

QString Dialogs::saveFile(QWidget* parent, const FilePanel& panel) {
    return runFilePanel(parent, panel, true);
}

QString Dialogs::runFilePanel(QWidget* parent, const FilePanel& panel, bool save) {
    if (s_hook != nullptr) {
        s_hook->filePanels.append(panel);
        if (s_hook->m_files.empty())
            return QString();
        const QString path = s_hook->m_files.front();
        s_hook->m_files.pop_front();
        return path;
    }
    QFileDialog dialog(parent, panel.title, panel.directory);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A link is handed over as the user picked it, not as what it points to.
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    if (!panel.nameFilters.isEmpty())
        dialog.setNameFilters(panel.nameFilters);
    if (!panel.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    // The file name is preselected only for saving; when opening, a suggested name is ignored.
    if (save && !panel.suggestedName.isEmpty())
        dialog.selectFile(panel.suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

std::optional<QColor> Dialogs::chooseColor(QWidget* parent, const QColor& initial, const QString& title) {
    if (s_hook != nullptr) {
        ++s_hook->colorPanels;
        if (s_hook->m_colors.empty())
            return std::nullopt;
        const QColor color = s_hook->m_colors.front();
        s_hook->m_colors.pop_front();
        return color;
    }
    const QColor color = QColorDialog::getColor(initial, parent, title);
    // QColorDialog answers a cancelled panel with an invalid colour, which becomes nullopt here.
    if (!color.isValid())
        return std::nullopt;
    return color;
}
