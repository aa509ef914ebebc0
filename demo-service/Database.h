// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace kelvo::demo {

struct AccountRecord
{
    std::string name;
    std::string passwordHash;
    std::string contact;
    std::string created;
    std::optional<std::string> lastSeen;
};

// The SQLite file behind the accounts. One connection, used by one request thread at a time.
class Database
{
public:
    // Opens (or creates) the file and its tables; nothing and a reason when it cannot.
    static std::unique_ptr<Database> open(const std::string &path, std::string *error);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    enum class Write
    {
        Done,
        Conflict,
        Failed
    };

    Write insertAccount(const AccountRecord &account);
    // Creates the account or gives an existing one this password and contact.
    Write putAccount(const AccountRecord &account);
    // Done when the account exists; Conflict stands for "no such account".
    Write setLastSeen(const std::string &name, const std::string &when);

    enum class Read
    {
        Found,
        Missing,
        Failed
    };
    Read account(const std::string &name, AccountRecord *out);

private:
    explicit Database(sqlite3 *db) : m_db(db) {}

    sqlite3 *m_db;
    std::mutex m_mutex;
};

} // namespace kelvo::demo
