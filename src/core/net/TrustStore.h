// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "kelvo_core_export.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

struct X509_VERIFY_PARAM_st;

namespace kelvo {

// The system's store of trusted authorities, where OpenSSL looks for it: its built-in file and
// folder, or SSL_CERT_FILE and SSL_CERT_DIR where they are set (the folder variable a list
// joined by ':'). Transfers trust these and nothing else; so does the browser when it judges a
// certificate. Read afresh on every call, as OpenSSL reads the variables whenever it loads its
// defaults.
class KELVO_CORE_EXPORT TrustStore
{
public:
    // The file of authorities; empty when the variable names none.
    static QString caFile();
    // The folders of hashed authorities, each one as given.
    static QStringList caDirs();
    // Every authority of the file and the folders, each once.
    static QList<QSslCertificate> certificates();

    // The one rule a server's certificate is judged by beside the store, on every path: a
    // certificate for a TLS server, naming host (a name or an address) in its subjectAltName,
    // since a name only in the subject's CN counts for nothing; and OpenSSL's security level
    // SecurityLevel at least, which refuses RSA keys under 2048 bits and SHA-1 signatures.
    static constexpr int SecurityLevel = 2;
    // Sets the rule on OpenSSL's verification parameters; false when host cannot be checked.
    static bool applyServerRule(X509_VERIFY_PARAM_st *param, const QString &host);
};

} // namespace kelvo
