// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ScreenMessages.h"

#include "ProxyCredentialsBox.h"
#include "service/Texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvo {
namespace {

// A message box is as wide as its text needs, and the window manager cuts a longer caption
// ("K…" for the program's title). Qt leaves 50 pixels beside the caption, too few for the
// window icon and the boxes of a title bar: here the caption is measured in the title font,
// bold as most window managers draw it, beside the icon and three boxes (a window manager
// may add minimize and maximize boxes of its own), each about as wide as the bar is high.
int captionWidth(const QString &caption)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int bar = metrics.height() + 8;
    return metrics.horizontalAdvance(caption) + 4 * bar + 24;
}

void fitCaption(QMessageBox &box)
{
    const int width = captionWidth(box.windowTitle());
    // The box sizes itself from its layout's minimum width, so the room goes in there.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0, QSizePolicy::Fixed,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// A page's prompt(): its text above a line to type in, OK and Cancel.
PageDialogAnswer promptBox(QWidget *parent, const QString &text, const QString &defaultText)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(Texts::PageDialogCaption);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(text, &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *line = new QLineEdit(defaultText, &dialog);
    line->selectAll();
    layout->addWidget(line);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Texts::OkButton);
    buttons->button(QDialogButtonBox::Cancel)->setText(Texts::CancelButton);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(captionWidth(dialog.windowTitle()));
    line->setFocus();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return {accepted, accepted ? line->text() : QString()};
}

} // namespace

const QString SaveDialogCaption = QStringLiteral("保存文件");

void ScreenMessages::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Texts::AppTitle, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    fitCaption(box);
    box.exec();
}

void ScreenMessages::information(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    fitCaption(box);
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
    fitCaption(box);
    box.exec();
    return box.clickedButton() == yesButton;
}

PageDialogAnswer ScreenMessages::pageDialog(QWidget *parent, PageDialogKind kind,
                                            const QString &text, const QString &defaultText)
{
    if (kind == PageDialogKind::Prompt)
        return promptBox(parent, text, defaultText);
    const QMessageBox::StandardButtons buttons =
        kind == PageDialogKind::Alert ? QMessageBox::Ok : QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(QMessageBox::NoIcon, Texts::PageDialogCaption, text, buttons, parent);
    // The page's own words: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.button(QMessageBox::Ok)->setText(Texts::OkButton);
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel))
        cancel->setText(Texts::CancelButton);
    box.setEscapeButton(kind == PageDialogKind::Alert ? QMessageBox::Ok : QMessageBox::Cancel);
    fitCaption(box);
    return {box.exec() == QMessageBox::Ok || kind == PageDialogKind::Alert, {}};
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

void ScreenMessages::proxyCredentials(QWidget *parent, const QString &proxy,
                                      ProxyCredentialsProvider::Answer answer)
{
    auto *box = new ProxyCredentialsBox(proxy, std::move(answer), parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

} // namespace kelvo
