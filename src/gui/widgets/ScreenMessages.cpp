// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "ScreenMessages.h"

#include "ProxyCredentialsBox.h"
#include "service/Texts.h"
#include "WindowHold.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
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

// The widest QMessageBox makes itself on the box's screen: beyond it, it cuts its text at that
// width wherever a line is full, even within a word.
int widestBox(const QWidget &box)
{
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().width() : 800;
    return available <= 1024 ? available : qMin(available - 480, 1000);
}

// A message box is as wide as its caption needs (see captionWidth) and as its text needs:
// QMessageBox would wrap any text wider than 500 pixels at that width, and leave a character or
// two on a last line of their own. Here the text keeps to one line where the box may be that
// wide; a longer one is spread evenly over as few lines as it needs.
void fitBox(QMessageBox &box)
{
    // The box sizes itself from its layout's minimum width, so the room goes in there.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    box.ensurePolished();
    int width = captionWidth(box.windowTitle());
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        label->ensurePolished();
        // Its text on unwrapped lines; the box wraps it again where it must, when it is shown.
        label->setWordWrap(false);
        const int text = label->sizeHint().width();
        const int around = grid->totalMinimumSize().width() - text;
        const int widest = widestBox(box);
        const int room = widest - around;
        if (text > 0 && room > 0) {
            const int lines = (text + room - 1) / room;
            // Lines break between words: each may end short by one of them.
            const int slack =
                lines == 1 ? 0 : label->fontMetrics().horizontalAdvance(QStringLiteral("中中中"));
            width = qMax(width, qMin(widest, around + (text + lines - 1) / lines + slack));
        }
    }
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
    const bool accepted = WindowHold::exec(dialog) == QDialog::Accepted;
    return {accepted, accepted ? line->text() : QString()};
}

// A question with yes and no, no the default; as a page's box when holdingWindow.
bool ask(QWidget *parent, const QString &text, const QString &yes, const QString &no,
         bool holdingWindow)
{
    QMessageBox box(QMessageBox::NoIcon, Texts::AppTitle, text, QMessageBox::NoButton, parent);
    // The text may come from a web page: never read as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton *yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    QPushButton *noButton = box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(noButton);
    box.setEscapeButton(noButton);
    fitBox(box);
    if (holdingWindow) {
        WindowHold::exec(box);
    } else {
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    }
    return box.clickedButton() == yesButton;
}

} // namespace

const QString SaveDialogCaption = QStringLiteral("保存文件");

void ScreenMessages::message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Texts::AppTitle, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    fitBox(box);
    box.exec();
}

void ScreenMessages::information(QWidget *parent, const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    fitBox(box);
    box.exec();
}

bool ScreenMessages::question(QWidget *parent, const QString &text, const QString &yes,
                              const QString &no)
{
    return ask(parent, text, yes, no, false);
}

bool ScreenMessages::pageQuestion(QWidget *parent, const QString &text, const QString &yes,
                                  const QString &no)
{
    return ask(parent, text, yes, no, true);
}

void ScreenMessages::pageMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Texts::AppTitle, text, QMessageBox::Ok, parent);
    fitBox(box);
    WindowHold::exec(box);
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
    box.button(QMessageBox::Ok)->setText(Texts::OkButton);
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel))
        cancel->setText(Texts::CancelButton);
    box.setEscapeButton(kind == PageDialogKind::Alert ? QMessageBox::Ok : QMessageBox::Cancel);
    fitBox(box);
    return {WindowHold::exec(box) == QMessageBox::Ok || kind == PageDialogKind::Alert, {}};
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

QFuture<std::optional<ProxyCredentials>>
ScreenMessages::askForProxyCredentials(QWidget *parent, const QString &proxy)
{
    auto [question, answer] = openProxyCredentialsQuestion();
    auto *box = new ProxyCredentialsBox(proxy, std::move(answer),
                                        parent ? parent : QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    return question;
}

} // namespace kelvo
