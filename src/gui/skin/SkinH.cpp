// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SkinH.h"

#include "SkinFile.h"
#include "SkinTheme.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace kelvo {

int SkinH_Attach_Res(const unsigned char *data, int size, const char *password, int hue,
                     int saturation, int brightness)
{
    Q_UNUSED(password);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return SkinHNoApplication;
    const skin::SkinAdjustment adjustment{hue, saturation, brightness};
    if (!data || size < 0 || !adjustment.isValid())
        return SkinHBadArgument;

    const skin::SkinFileContent file = skin::ReadSkinFile(data, size);
    switch (file.status) {
    case skin::SkinFileStatus::Ok:
        break;
    case skin::SkinFileStatus::NotASkin:
        return SkinHNotASkin;
    case skin::SkinFileStatus::UnknownVersion:
        return SkinHUnknownVersion;
    case skin::SkinFileStatus::Damaged:
        return SkinHDamaged;
    }
    const std::optional<skin::SkinTheme> theme = skin::ParseSkinTheme(file.text, adjustment);
    if (!theme)
        return SkinHDamaged;

    // Fusion draws from the palette on every platform. The application owns its style and
    // deletes the one it replaces, so ours is set once and kept while nobody replaces it.
    static QPointer<QStyle> skinStyle;
    if (!skinStyle) {
        skinStyle = QStyleFactory::create(QStringLiteral("Fusion"));
        if (skinStyle)
            QApplication::setStyle(skinStyle);
    }
    QApplication::setPalette(theme->palette);
    app->setStyleSheet(theme->styleSheet);
    return SkinHOk;
}

} // namespace kelvo
