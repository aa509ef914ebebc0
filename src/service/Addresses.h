// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace kelvo {

struct QueryPair
{
    QString key;
    QString value;
};

// The service root, "http://…/" or "https://…/"; set once at start (see ServiceRoot.h).
QString ServiceBaseUrl();
void setServiceBaseUrl(const QString &root);

// The stamp for the present moment, in the user's short-date and long-time forms.
QString RequestStamp();
// The same rule for a given moment and locale.
QString RequestStampAt(const QDateTime &moment, const QLocale &locale);

QString EncodeQueryValue(const QString &value);
QString ServiceAddress(const QString &path, const QList<QueryPair> &query = {});
QString StampedAddress(const QString &path);

} // namespace kelvo
