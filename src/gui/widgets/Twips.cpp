// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace kelvo::twips {

QSizeF screenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize px = screen ? screen->size() : QSize(1024, 768);
    return {static_cast<float>(px.width() * PerPixel), static_cast<float>(px.height() * PerPixel)};
}

} // namespace kelvo::twips
