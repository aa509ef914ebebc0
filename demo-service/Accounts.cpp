// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Accounts.h"

#include "AccountRules.h"
#include "LocalTime.h"
#include "Password.h"

#include <mutex>
#include <sodium.h>

namespace kelvo::demo {
namespace {

// The hash of a random password with the parameters of every stored hash, made once.
const std::string &standInHash()
{
    static std::once_flag once;
    static std::string hash;
    // Concurrent first calls wait here until one of them has made the hash; later calls only read
    // it.
    std::call_once(once, [] {
        unsigned char random[16];
        randombytes_buf(random, sizeof random);
        // The length goes with the pointer because random bytes may include a zero, which would
        // end a C string early.
        hash = hashPassword(std::string_view(reinterpret_cast<const char *>(random), sizeof random))
                   .value_or(std::string());
    });
    return hash;
}

} // namespace

// Refusals that need no hashing come first: the typing rules, then the look-up. The hashing runs
// outside the database lock, so the name can be taken meanwhile, and only the insert settles who
// gets it.
Accounts::SignUpOutcome Accounts::signUp(const std::string &name, std::string_view password,
                                         const std::string &contact)
{
    if (untypeable(AccountField::Name, name) || untypeable(AccountField::Password, password) ||
        untypeable(AccountField::Contact, contact))
        return SignUpOutcome::Refused;
    AccountRecord existing;
    switch (m_db.account(name, &existing)) {
    case Database::Read::Found:
        // Saves hashing a password that cannot be stored.
        return SignUpOutcome::Taken;
    case Database::Read::Failed:
        return SignUpOutcome::Failed;
    case Database::Read::Missing:
        break;
    }
    const std::optional<std::string> hash = hashPassword(password);
    if (!hash)
        return SignUpOutcome::Failed;
    switch (m_db.insertAccount({name, *hash, contact, displayLocalNow(), std::nullopt})) {
    case Database::Write::Done:
        return SignUpOutcome::Created;
    // Another call stored this name after the look-up above had found it missing.
    case Database::Write::Conflict:
        return SignUpOutcome::Taken;
    case Database::Write::Failed:
        break;
    }
    return SignUpOutcome::Failed;
}

// An unknown name and a wrong password both give Refused, so the caller cannot tell them apart;
// Failed means that the look-up itself broke.
Accounts::SignInOutcome Accounts::signIn(const std::string &name, std::string_view password)
{
    if (name.empty() || password.empty())
        return SignInOutcome::Refused;
    // Made before the look-up, so that the first sign-in of either kind pays for it.
    const std::string &standIn = standInHash();
    AccountRecord account;
    switch (m_db.account(name, &account)) {
    case Database::Read::Found:
        break;
    case Database::Read::Missing:
        // The result is dropped: with no such account, even a match has to end in Refused.
        verifyPassword(standIn, password);
        return SignInOutcome::Refused;
    case Database::Read::Failed:
        return SignInOutcome::Failed;
    }
    return verifyPassword(account.passwordHash, password) ? SignInOutcome::Accepted
                                                          : SignInOutcome::Refused;
}

// Makes no untypeable check of its own. For a name already stored, the hash and contact are
// replaced but created and last_seen stay, so the time passed here counts only for a new row.
bool Accounts::seed(const std::string &name, std::string_view password, const std::string &contact)
{
    const std::optional<std::string> hash = hashPassword(password);
    return hash && m_db.putAccount({name, *hash, contact, displayLocalNow(), std::nullopt}) ==
                       Database::Write::Done;
}

Accounts::TouchOutcome Accounts::recordLastSeen(const std::string &name)
{
    switch (m_db.setLastSeen(name, displayLocalNow())) {
    case Database::Write::Done:
        return TouchOutcome::Recorded;
    // For this update, Conflict means that no row has the name.
    case Database::Write::Conflict:
        return TouchOutcome::Unknown;
    case Database::Write::Failed:
        break;
    }
    return TouchOutcome::Failed;
}

} // namespace kelvo::demo
