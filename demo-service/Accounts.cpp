#include "Accounts.h"

#include "LocalTime.h"
#include "Password.h"

namespace kelvo::demo {

Accounts::SignUpOutcome Accounts::signUp(const std::string &name, std::string_view password,
                                         const std::string &contact)
{
    if (name.empty() || password.empty() || contact.empty())
        return SignUpOutcome::Incomplete;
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
    case Database::Write::Conflict:
        return SignUpOutcome::Taken;
    case Database::Write::Failed:
        break;
    }
    return SignUpOutcome::Failed;
}

Accounts::SignInOutcome Accounts::signIn(const std::string &name, std::string_view password)
{
    if (name.empty() || password.empty())
        return SignInOutcome::Refused;
    AccountRecord account;
    switch (m_db.account(name, &account)) {
    case Database::Read::Found:
        break;
    case Database::Read::Missing:
        return SignInOutcome::Refused;
    case Database::Read::Failed:
        return SignInOutcome::Failed;
    }
    return verifyPassword(account.passwordHash, password) ? SignInOutcome::Accepted
                                                          : SignInOutcome::Refused;
}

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
    case Database::Write::Conflict:
        return TouchOutcome::Unknown;
    case Database::Write::Failed:
        break;
    }
    return TouchOutcome::Failed;
}

} // namespace kelvo::demo
