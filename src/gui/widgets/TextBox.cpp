// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "TextBox.h"

#include <QEvent>
#include <QLineEdit>
#include <QValidator>

namespace kelvo {
namespace {

// Characters, not UTF-16 units: an emoji counts as one, as a Chinese character does.
constexpr qsizetype MaxCharacters = 12;
// Room in UTF-16 units for the most characters a box can hold.
constexpr int MaxUnits = int(MaxCharacters * 2);

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Where the character before position starts.
qsizetype previousCharacter(QStringView text, qsizetype position)
{
    if (position >= 2 && text.at(position - 1).isLowSurrogate() &&
        text.at(position - 2).isHighSurrogate())
        return position - 2;
    return position - 1;
}

// Keeps a box at its limit the way a length limit does: of what was just typed or pasted
// (it ends at the cursor), only what fits stays.
class CharacterLimit : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &position) const override
    {
        qsizetype excess = characterCount(input) - MaxCharacters;
        qsizetype end = position;
        qsizetype begin = end;
        while (excess > 0 && begin > 0) {
            begin = previousCharacter(input, begin);
            --excess;
        }
        if (begin < end) {
            input.remove(begin, end - begin);
            position = int(begin);
        }
        return excess > 0 ? Invalid : Acceptable;
    }
};

// A password box reads its mask from the style when it is polished. QLineEdit reads the mask
// only when it is made and at a change of style; a box made while the program already has a
// style sheet is polished by it without such a change, and would keep the mask of the style
// underneath ("●" in Fusion) instead of its own.
class PasswordBox : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *event) override
    {
        const bool handled = QLineEdit::event(event);
        if (event->type() == QEvent::Polish) {
            QEvent change(QEvent::StyleChange);
            QLineEdit::changeEvent(&change);
        }
        return handled;
    }
};

QString firstCharacters(const QString &text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype n = 0; n < count && end < text.size(); ++n) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

} // namespace

QLineEdit *makeTextBox(QWidget *parent, const QString &accessibleName,
                       const TextBoxOptions &options)
{
    QLineEdit *box = options.password ? new PasswordBox(parent) : new QLineEdit(parent);
    if (options.twelveAtMost) {
        box->setMaxLength(MaxUnits);
        box->setValidator(new CharacterLimit(box));
        // A text set from outside (the load, the sign-up) is not validated: it is cut to its
        // first characters instead.
        QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString &text) {
            if (characterCount(text) > MaxCharacters)
                box->setText(firstCharacters(text, MaxCharacters));
        });
    }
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
