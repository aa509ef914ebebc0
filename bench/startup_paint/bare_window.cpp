// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

// With the argument "text", one text field with text as well: the fonts get loaded.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(574, 361);
    if (app.arguments().value(1) == QLatin1String("text")) {
        auto *field = new QLineEdit(QStringLiteral("用户名"), &window);
        field->setGeometry(80, 253, 129, 20);
    }
    window.show();
    return app.exec();
}
