#include "TextBox.h"

#include <QLineEdit>

namespace kelvo {

QLineEdit *makeTextBox(QWidget *parent, const QString &accessibleName,
                       const TextBoxOptions &options)
{
    auto *box = new QLineEdit(parent);
    box->setMaxLength(12);
    box->setAccessibleName(accessibleName);
    box->setFrame(true);
    if (options.lightGrey) {
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, QColor(224, 224, 224));
        palette.setColor(QPalette::Text, Qt::black);
        box->setPalette(palette);
    }
    if (options.password) {
        box->setEchoMode(QLineEdit::Password);
        // The mask is "*" whatever the style's own password character.
        box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    }
    return box;
}

} // namespace kelvo
