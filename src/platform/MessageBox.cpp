/*
 * Both message functions pack their text into a MessageBoxCall and pass it to show(), which gives
 * it to the installed handler or, without one, blocks in a modal QMessageBox until the user closes
 * it.
 */
#include "MessageBox.h"

#include "service/SoftConst.h"

#include <QWidget>

namespace kelvo {
namespace {

MessageBoxSeam::Handler &handler()
{
    // Built on first use, so a handler can be set at any point of start-up.
    static MessageBoxSeam::Handler h;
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

} // namespace

void MsgBox(QWidget *parent, const QString &text)
{
    show(parent, {text, SoftConst::AppTitle, QMessageBox::NoIcon});
}

void MsgBoxInformation(QWidget *parent, const QString &text, const QString &caption)
{
    show(parent, {text, caption, QMessageBox::Information});
}

void MessageBoxSeam::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace kelvo
