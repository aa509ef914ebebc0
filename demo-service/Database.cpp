// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Database.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::demo {
namespace {

// Run at every open. IF NOT EXISTS leaves an existing table as it is, so a column added here would
// not reach older files. The primary key is what insertAccount's Conflict and putAccount's ON
// CONFLICT(name) rely on.
constexpr const char *Schema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    name          TEXT PRIMARY KEY NOT NULL,
    password_hash TEXT NOT NULL,
    contact       TEXT NOT NULL,
    created       TEXT NOT NULL,
    last_seen     TEXT
);
)sql";

// A prepared statement that finalizes itself.
class Statement
{
public:
    // A failed prepare leaves a null statement, which valid() reports and the destructor may still
    // finalize, as that does nothing on null. Callers check valid() before they bind.
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement twice.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool valid() const { return m_stmt != nullptr; }
    // Parameters count from 1, while the columns below count from 0. SQLITE_TRANSIENT makes SQLite
    // take its own copy, so the text need not outlive this call.
    bool bind(int index, const std::string &text)
    {
        return sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    int step() { return sqlite3_step(m_stmt); }
    // Copies the text, since SQLite's pointer lasts only until the next step or finalize. NULL
    // comes back as an empty string; where the difference matters, ask isNull first.
    std::string column(int index) const
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
        return text ? std::string(text,
                                  static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, index)))
                    : std::string();
    }
    bool isNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// The order has to match ?1 to ?4 in both INSERT statements. lastSeen is not bound, so a new row
// starts with NULL there.
bool bindAccount(Statement &statement, const AccountRecord &account)
{
    return statement.bind(1, account.name) && statement.bind(2, account.passwordHash) &&
           statement.bind(3, account.contact) && statement.bind(4, account.created);
}

// The file holds password hashes: it is made for its owner alone, and one left readable by others
// is closed to them. SQLite gives its journal the mode of the database file.
bool ownerOnlyFile(const std::string &path, std::string *error)
{
    // The mode given here applies only if the file is created; an existing one keeps its own until
    // the check below.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat status;
    bool done = ::fstat(fd, &status) == 0;
    // For example, 0644 has group and other bits set (044), so it is changed to 0644 & 0700 =
    // 0600.
    if (done && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        done = ::fchmod(fd, status.st_mode & S_IRWXU) == 0;
    // Read before close, which could overwrite errno.
    if (!done)
        *error = std::strerror(errno);
    ::close(fd);
    return done;
}

} // namespace

// The file's mode is settled before SQLite opens it, so no hash is written while others can read
// it. On failure the result is null and *error holds the reason.
std::unique_ptr<Database> Database::open(const std::string &path, std::string *error)
{
    if (!ownerOnlyFile(path, error))
        return nullptr;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    // A failed open usually still yields a handle. It has to be closed, but only after its message
    // has been copied, because the message belongs to it.
    if (rc != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return nullptr;
    }
    // If another connection holds the file's lock, a statement retries for up to 3000 ms before it
    // fails as busy.
    sqlite3_busy_timeout(db, 3000);
    char *message = nullptr;
    if (sqlite3_exec(db, Schema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = message ? message : "cannot create the tables";
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<Database>(new Database(db));
}

Database::~Database()
{
    // sqlite3_close refuses while statements are open; each method finalizes its own before it
    // returns.
    sqlite3_close(m_db);
}

Database::Write Database::insertAccount(const AccountRecord &account)
{
    // Declared before the statement, here and in the methods below, so that the statement is
    // finalized before the lock is released.
    std::lock_guard lock(m_mutex);
    Statement insert(m_db, "INSERT INTO accounts (name, password_hash, contact, created) "
                           "VALUES (?1, ?2, ?3, ?4)");
    if (!insert.valid() || !bindAccount(insert, account))
        return Write::Failed;
    const int rc = insert.step();
    if (rc == SQLITE_DONE)
        return Write::Done;
    // The primary key decides races between two sign-ups of one name.
    return rc == SQLITE_CONSTRAINT ? Write::Conflict : Write::Failed;
}

// Never returns Conflict: a name already present has its hash and contact overwritten, while
// created and last_seen are kept.
Database::Write Database::putAccount(const AccountRecord &account)
{
    std::lock_guard lock(m_mutex);
    Statement put(m_db, "INSERT INTO accounts (name, password_hash, contact, created) "
                        "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(name) DO UPDATE SET "
                        "password_hash = excluded.password_hash, contact = excluded.contact");
    if (!put.valid() || !bindAccount(put, account))
        return Write::Failed;
    return put.step() == SQLITE_DONE ? Write::Done : Write::Failed;
}

Database::Write Database::setLastSeen(const std::string &name, const std::string &when)
{
    std::lock_guard lock(m_mutex);
    Statement update(m_db, "UPDATE accounts SET last_seen = ?2 WHERE name = ?1");
    if (!update.valid() || !update.bind(1, name) || !update.bind(2, when))
        return Write::Failed;
    if (update.step() != SQLITE_DONE)
        return Write::Failed;
    // The count belongs to the connection, so it must be read under the same lock as the update. A
    // matched row counts even if its value stays the same; 0 means that the name is unknown.
    return sqlite3_changes(m_db) > 0 ? Write::Done : Write::Conflict;
}

// Writes to *out only when it returns Found. One step is enough, as the primary key allows at most
// one row for a name.
Database::Read Database::account(const std::string &name, AccountRecord *out)
{
    std::lock_guard lock(m_mutex);
    Statement select(m_db, "SELECT name, password_hash, contact, created, last_seen "
                           "FROM accounts WHERE name = ?1");
    if (!select.valid() || !select.bind(1, name))
        return Read::Failed;
    const int rc = select.step();
    if (rc == SQLITE_DONE)
        return Read::Missing;
    if (rc != SQLITE_ROW)
        return Read::Failed;
    out->name = select.column(0);
    out->passwordHash = select.column(1);
    out->contact = select.column(2);
    out->created = select.column(3);
    out->lastSeen = select.isNull(4) ? std::nullopt : std::optional(select.column(4));
    return Read::Found;
}

} // namespace kelvo::demo
