// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "Database.h"

#include <string>
#include <string_view>

namespace kelvo::demo {

// The accounts of the service: names compared exactly, passwords kept only as hashes.
class Accounts
{
public:
    explicit Accounts(Database &db) : m_db(db) {}

    enum class SignUpOutcome
    {
        Created,
        Taken,
        Refused, // a value that the windows could not have typed
        Failed
    };
    SignUpOutcome signUp(const std::string &name, std::string_view password,
                         const std::string &contact);

    enum class SignInOutcome
    {
        Accepted,
        Refused,
        Failed
    };
    // An unknown name is checked against a stand-in hash, so that it takes as long as a known one.
    SignInOutcome signIn(const std::string &name, std::string_view password);

    // Creates the account, or gives it this password again.
    bool seed(const std::string &name, std::string_view password, const std::string &contact);

    enum class TouchOutcome
    {
        Recorded,
        Unknown,
        Failed
    };
    TouchOutcome recordLastSeen(const std::string &name);

    Database::Read profile(const std::string &name, AccountRecord *out)
    {
        return m_db.account(name, out);
    }

private:
    Database &m_db;
};

} // namespace kelvo::demo
