// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Skin.h"

#include "SkinFile.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>

namespace kelvo {
namespace {

// The name our style goes by, so that applying a skin again keeps it rather than stacking one.
const QString SkinStyleName = QStringLiteral("kelvo-skin");

void setStyleSheet(QApplication *app, const QString &sheet)
{
    // The same sheet again would only polish every widget once more.
    if (app->styleSheet() != sheet)
        app->setStyleSheet(sheet);
}

// Sets the application's style sheet once the window it watches has painted.
class SheetAfterPaint : public QObject
{
public:
    SheetAfterPaint(QWidget *window, const QString &sheet) : QObject(window), m_sheet(sheet)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The next turn comes after this paint has reached the screen.
            QTimer::singleShot(0, this, [this] {
                if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
                    setStyleSheet(app, m_sheet);
                deleteLater();
            });
        }
        return false;
    }

private:
    QString m_sheet;
};

} // namespace

SkinResult applySkin(QByteArrayView data, const skin::SkinAdjustment &adjustment,
                     QWidget *paintFirst)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return SkinResult::NoApplication;
    if (!adjustment.isValid())
        return SkinResult::BadAdjustment;

    const skin::SkinFileContent file =
        skin::ReadSkinFile(reinterpret_cast<const unsigned char *>(data.data()), data.size());
    switch (file.status) {
    case skin::SkinFileStatus::Ok:
        break;
    case skin::SkinFileStatus::NotASkin:
        return SkinResult::NotASkin;
    case skin::SkinFileStatus::UnknownVersion:
        return SkinResult::UnknownVersion;
    case skin::SkinFileStatus::Damaged:
        return SkinResult::Damaged;
    }
    const std::optional<skin::SkinTheme> theme = skin::ParseSkinTheme(file.text, adjustment);
    if (!theme)
        return SkinResult::Damaged;

    // Fusion draws from the palette on every platform. The application owns its style and
    // deletes the one it replaces, so ours is set once and kept while nobody replaces it.
    // Under a style sheet, the application's style is Qt's wrapper with ours inside.
    const QStyle *current = QApplication::style();
    if (current->objectName() != SkinStyleName &&
        !current->findChild<QStyle *>(SkinStyleName, Qt::FindDirectChildrenOnly)) {
        if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"))) {
            style->setObjectName(SkinStyleName);
            QApplication::setStyle(style);
        }
    }
    QApplication::setPalette(theme->palette);
    if (paintFirst && !paintFirst->testAttribute(Qt::WA_WState_ExplicitShowHide))
        new SheetAfterPaint(paintFirst, theme->styleSheet);
    else
        setStyleSheet(app, theme->styleSheet);
    return SkinResult::Applied;
}

} // namespace kelvo
