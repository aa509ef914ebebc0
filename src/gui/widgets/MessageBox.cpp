// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "MessageBox.h"

#include "service/SoftConst.h"

#include <QHash>
#include <QPushButton>
#include <QWidget>

namespace kelvo {
namespace {

MessageBoxSeam::Handler &handler()
{
    static MessageBoxSeam::Handler h;
    return h;
}

MessageBoxSeam::ChoiceHandler &choiceHandler()
{
    static MessageBoxSeam::ChoiceHandler h;
    return h;
}

void show(QWidget *parent, const MessageBoxCall &call)
{
    if (handler()) {
        const MessageBoxSeam::Handler h = handler(); // the handler may replace itself
        h(call);
        return;
    }
    QMessageBox box(call.icon, call.caption, call.text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString choose(QWidget *parent, const MessageBoxCall &call)
{
    if (choiceHandler()) {
        const MessageBoxSeam::ChoiceHandler h = choiceHandler();
        return h(call);
    }
    if (handler()) {
        const MessageBoxSeam::Handler h = handler();
        h(call);
        return call.defaultButton;
    }
    QMessageBox box(call.icon, call.caption, call.text, QMessageBox::NoButton, parent);
    // The text may come from a web page: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QHash<const QAbstractButton *, QString> texts;
    for (const QString &text : call.buttons) {
        const bool isDefault = text == call.defaultButton;
        QPushButton *button =
            box.addButton(text, isDefault ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        texts.insert(button, text);
        if (isDefault) {
            box.setDefaultButton(button);
            box.setEscapeButton(button);
        }
    }
    box.exec();
    return texts.value(box.clickedButton(), call.defaultButton);
}

} // namespace

void MsgBox(QWidget *parent, const QString &text)
{
    show(parent, {text, SoftConst::AppTitle, QMessageBox::NoIcon});
}

void MsgBoxInformation(QWidget *parent, const QString &text, const QString &caption)
{
    show(parent, {text, caption, QMessageBox::Information});
}

bool MsgBoxAsk(QWidget *parent, const QString &text, const QString &yes, const QString &no)
{
    return choose(parent, {text, SoftConst::AppTitle, QMessageBox::NoIcon, {yes, no}, no}) == yes;
}

void MessageBoxSeam::setHandler(Handler h)
{
    handler() = std::move(h);
}

void MessageBoxSeam::setChoiceHandler(ChoiceHandler h)
{
    choiceHandler() = std::move(h);
}

} // namespace kelvo
