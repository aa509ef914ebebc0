// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace kelvo {

// Why the system's store of authorities (TrustStore, as the transfers read it) does not vouch
// for chain as the certificate of host: OpenSSL's own reason, as it judges a server's chain
// (the first certificate is the server's, the others may lead to an authority of the store;
// each within its dates, the server's naming host, by name or by address). Empty when the store
// vouches for it.
QString storeRefusal(const QList<QSslCertificate> &chain, const QString &host);

// Leaves the browser nothing to trust by itself, so that every certificate it meets comes to
// storeRefusal as an authority it does not know: NSS, which Chromium asks, is started here in
// this process without the user's database (~/.pki/nssdb), and the slot of its built-in
// authorities is switched off. Before the browser's first profile; once is enough.
void keepBrowserTrustToTheStore();

} // namespace kelvo
