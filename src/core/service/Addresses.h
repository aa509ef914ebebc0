// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace kelvo {

struct KELVO_CORE_EXPORT QueryPair
{
    QString key;
    QString value;
};

// The service root, "http://…/" or "https://…/"; set once at start (see ServiceRoot.h).
KELVO_CORE_EXPORT QString ServiceBaseUrl();
KELVO_CORE_EXPORT void setServiceBaseUrl(const QString &root);

// The stamp for the present moment, in the user's short-date and long-time forms.
KELVO_CORE_EXPORT QString RequestStamp();
// The same rule for a given moment and locale.
KELVO_CORE_EXPORT QString RequestStampAt(const QDateTime &moment, const QLocale &locale);

KELVO_CORE_EXPORT QString EncodeQueryValue(const QString &value);
KELVO_CORE_EXPORT QString ServiceAddress(const QString &path, const QList<QueryPair> &query = {});
KELVO_CORE_EXPORT QString StampedAddress(const QString &path);

} // namespace kelvo
