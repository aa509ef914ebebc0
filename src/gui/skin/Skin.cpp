// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Skin.h"

#include "SkinFile.h"
#include "widgets/FirstPaint.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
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
        afterFirstPaint(paintFirst, paintFirst,
                        [app, sheet = theme->styleSheet] { setStyleSheet(app, sheet); });
    else
        setStyleSheet(app, theme->styleSheet);
    return SkinResult::Applied;
}

} // namespace kelvo
