// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ScreenMessages.h"

#include "service/Texts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kelvo {

const QString SaveDialogCaption = QStringLiteral("保存文件");

void ScreenMessages::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Texts::AppTitle, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void ScreenMessages::information(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool ScreenMessages::question(QWidget *parent, const QString &text, const QString &yes,
                              const QString &no)
{
    QMessageBox box(QMessageBox::NoIcon, Texts::AppTitle, text, QMessageBox::NoButton, parent);
    // The text may come from a web page: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton *noButton = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

QString ScreenMessages::savePath(QWidget *parent, const QString &folder, const QString &fileName)
{
    QFileDialog dialog(parent, SaveDialogCaption, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.selectFile(QDir(folder).filePath(fileName));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace kelvo
