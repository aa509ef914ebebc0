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

class AppContext;

// The stamp for the context's present moment, in the user's short-date and long-time forms.
KELVO_CORE_EXPORT QString RequestStamp(const AppContext &context);
// The same rule for a given moment and locale.
KELVO_CORE_EXPORT QString RequestStampAt(const QDateTime &moment, const QLocale &locale);

KELVO_CORE_EXPORT QString EncodeQueryValue(const QString &value);
// The address of path under the context's service root, with the query in its order.
KELVO_CORE_EXPORT QString ServiceAddress(const AppContext &context, const QString &path,
                                         const QList<QueryPair> &query = {});
// The same with the one pair t = the stamp, read at this moment.
KELVO_CORE_EXPORT QString StampedAddress(const AppContext &context, const QString &path);

} // namespace kelvo
