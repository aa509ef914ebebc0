#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace kelvo {

struct MessageBoxCall
{
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// The client's message box: modal, OK only, no icon, caption SoftConst::AppTitle.
void MsgBox(QWidget *parent, const QString &text);
// The one other box: modal, OK only, information icon, given caption.
void MsgBoxInformation(QWidget *parent, const QString &text, const QString &caption);

// Tests answer boxes here instead of a person: while a handler is set, it receives each box
// (at the moment the box would be modal) and returning from it stands for pressing OK.
namespace MessageBoxSeam {
using Handler = std::function<void(const MessageBoxCall &)>;
void setHandler(Handler handler); // empty: real boxes again
} // namespace MessageBoxSeam

} // namespace kelvo
