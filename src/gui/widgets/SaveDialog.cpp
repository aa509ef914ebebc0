// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SaveDialog.h"

#include <QDir>
#include <QFileDialog>

namespace kelvo {
namespace {

const QString Caption = QStringLiteral("保存文件");

SaveDialogSeam::Handler &handler()
{
    static SaveDialogSeam::Handler h;
    return h;
}

} // namespace

QString AskSavePath(QWidget *parent, const QString &folder, const QString &fileName)
{
    if (handler()) {
        const SaveDialogSeam::Handler h = handler();
        return h({folder, fileName});
    }
    QFileDialog dialog(parent, Caption, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.selectFile(QDir(folder).filePath(fileName));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

void SaveDialogSeam::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace kelvo
