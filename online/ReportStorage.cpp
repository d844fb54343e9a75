/*
 * Keeps usage rows in an encrypted SQLite file through one connection that is counted rather than
 * permanently open. An operation takes a Connection, whose first hold opens and keys the file and
 * whose last release closes it; a transaction adds a hold of its own, so the calls between its
 * begin and its commit share that connection. Construction probes the file with syncSchema,
 * removes one it cannot read as its own, and then lets tryToMakeConsistent check and, if need be,
 * rebuild it under an exclusive lock. SQLite result codes become exceptions in raise, and the
 * retry and repair logic decides by those codes.
 */
#include "online/ReportStorage.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

namespace
{
// AUTOINCREMENT keeps the id of a deleted row from being given to a later one while the table
// lives. Columns are NOT NULL and without a DEFAULT, which is what syncSchema expects to find in
// the file.
constexpr const char* createTable =
    "CREATE TABLE report (mPrimaryId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mUserEmail TEXT NOT NULL, "
    "mPackName TEXT NOT NULL, mTotalUsec INTEGER NOT NULL, mSamplerate INTEGER NOT NULL, mTotalNumSamples INTEGER "
    "NOT NULL, mPluginInstanceId INTEGER NOT NULL, mInitialTstamp INTEGER NOT NULL, mLastCallTstamp INTEGER NOT "
    "NULL, mEntryState INTEGER NOT NULL)";
// getClosedEntries reads its results by position, so this order and its indexes 0 to 9 must change
// together.
constexpr const char* allColumns =
    "report.mPrimaryId, report.mUserEmail, report.mPackName, report.mTotalUsec, report.mSamplerate, "
    "report.mTotalNumSamples, report.mPluginInstanceId, report.mInitialTstamp, report.mLastCallTstamp, "
    "report.mEntryState";
// Must name the same columns as createTable. A name found only here makes syncSchema drop and
// recreate the table at each run; a column found only in createTable is dropped again by its last
// loop.
constexpr const char* declaredColumns[] = {"mPrimaryId",      "mUserEmail",       "mPackName",         "mTotalUsec",
                                           "mSamplerate",     "mTotalNumSamples", "mPluginInstanceId", "mInitialTstamp",
                                           "mLastCallTstamp", "mEntryState"};
// Rebuilding a damaged file is tried this often before the damage is taken as final.
constexpr int maxRepairPasses = 8;

class SqliteCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "SQLite error"; }
    std::string message(int code) const override { return sqlite3_errstr(code); }
};

// A database error: the connection's message, then SQLite's text for the code.
[[noreturn]] void raise(sqlite3* db, int code)
{
    // An extended code carries the primary one in its low byte: SQLITE_BUSY_SNAPSHOT, 517, becomes
    // 5, SQLITE_BUSY. Without the mask isBusy would miss such codes.
    const int primary = code & 0xff;
    throw std::system_error(primary, ReportStorage::errorCategory(),
                            db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

void print(const std::string& line)
{
    std::cout << line << std::endl;
}

bool isBusyCode(int code)
{
    // Compares primary codes, as raise stores them; an extended code would not match.
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Connections of ours that are open, across every store of the module.
std::atomic<int> openConnections{0};

// SQLite keeps what it sets up on first use (its ciphers, its memory system) until it is shut down.
// A plug-in is unloaded without the process ending, so that would be lost with each unload: shut
// it down when the module's statics go, provided no connection of ours is still open.
struct SqliteRelease
{
    SqliteRelease() = default;
    SqliteRelease(const SqliteRelease&) = delete;
    SqliteRelease& operator=(const SqliteRelease&) = delete;
    ~SqliteRelease()
    {
        if (openConnections.load() == 0)
            sqlite3_shutdown();
    }
};
const SqliteRelease sqliteRelease;

// Balances the count acquire raises before opening. A null handle, left by an open that ran out of
// memory, is accepted by sqlite3_close_v2.
void closeConnection(sqlite3* handle)
{
    sqlite3_close_v2(handle);
    openConnections.fetch_sub(1);
}
} // namespace

// A hold on the store's connection for the lifetime of the object.
class ReportStorage::Connection
{
public:
    // If acquire throws, no hold was counted and the destructor does not run, so the two stay
    // balanced.
    explicit Connection(ReportStorage& storage) : storage(storage), db(storage.acquire()) {}
    ~Connection() { storage.release(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql)
    {
        const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            raise(db, code);
    }

    ReportStorage& storage;
    sqlite3* const db;
};

// A prepared statement, finalised with the object; its values are always bound.
class ReportStorage::Statement
{
public:
    // Declare a Statement after its Connection, so that it is finalised before the hold is
    // released; an unfinalised statement would keep a closed connection lingering. When preparing
    // fails, SQLite leaves the pointer null and nothing needs finalising.
    Statement(Connection& connection, const std::string& sql) : db(connection.db)
    {
        const int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (code != SQLITE_OK)
            raise(db, code);
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, whereas the column readers below count from 0.
    Statement& bind(int index, std::int32_t value) { return check(sqlite3_bind_int(statement, index, value)); }
    Statement& bind(int index, std::int64_t value) { return check(sqlite3_bind_int64(statement, index, value)); }
    Statement& bind(int index, const std::string& text)
    {
        // SQLITE_TRANSIENT has SQLite copy the text, so the string need not outlive the call.
        return check(sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    // The row's values after its id, in column order, as parameters 1 to 9.
    Statement& bindValuesOf(const ReportEntry& entry)
    {
        // This order has to match the column lists of both INSERT and UPDATE; the latter adds the
        // id as parameter 10.
        return bind(1, entry.mUserEmail)
            .bind(2, entry.mPackName)
            .bind(3, entry.mTotalUsec)
            .bind(4, entry.mSamplerate)
            .bind(5, entry.mTotalNumSamples)
            .bind(6, entry.mPluginInstanceId)
            .bind(7, entry.mInitialTstamp)
            .bind(8, entry.mLastCallTstamp)
            .bind(9, entry.mEntryState);
    }

    // True for a row, false when done.
    bool step()
    {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_ROW)
            return true;
        if (code != SQLITE_DONE)
            raise(db, code);
        return false;
    }

    std::int32_t int32(int column) const { return sqlite3_column_int(statement, column); }
    std::int64_t int64(int column) const { return sqlite3_column_int64(statement, column); }
    // The other readers turn NULL into 0 or an empty string, so this alone tells them apart. Ask
    // before reading the column as another type, since SQLite leaves the type undefined after a
    // conversion.
    bool isNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    std::string text(int column) const
    {
        // The text is fetched before its length: sqlite3_column_text may convert the value to
        // UTF-8, and the byte count must be that of the converted form.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                                : std::string();
    }

private:
    Statement& check(int code)
    {
        if (code != SQLITE_OK)
            raise(db, code);
        return *this;
    }

    sqlite3* const db;
    sqlite3_stmt* statement = nullptr;
};

const std::error_category& ReportStorage::errorCategory()
{
    // Error categories are equal by address, so the one instance here is what makes the
    // comparisons in isBusy and the constructor work.
    static const SqliteCategory category;
    return category;
}

bool ReportStorage::isBusy(const std::error_code& code)
{
    // The category is checked as well because the same number means something else in another one;
    // 5 is SQLITE_BUSY only here.
    return code.category() == errorCategory() && isBusyCode(code.value());
}

ReportStorage::ReportStorage(std::string file, Options storeOptions)
    : path(std::move(file)), options(std::move(storeOptions))
{
    // Without a key the rows, e-mails among them, would be written in the clear.
    if (options.passphrase.empty())
        throw std::system_error(SQLITE_AUTH, errorCategory(), "The usage database needs a passphrase");
    // A connection keyed while another process was still creating the file takes it for no
    // database (the key's salt comes from the file's first bytes): one more look on a fresh
    // connection tells that apart from a file that really is not ours.
    for (int attempt = 1; attempt <= 2; ++attempt)
    {
        try
        {
            // No other hold exists yet, so a throw closes the connection on its way out and the
            // second attempt opens and keys the file afresh.
            syncSchema();
            break;
        }
        catch (const std::system_error& error)
        {
            // A code of another category is replaced by SQLITE_ERROR, so that an unrelated 11
            // cannot pass for SQLITE_CORRUPT and cost the file.
            const int code = error.code().category() == errorCategory() ? error.code().value() : SQLITE_ERROR;
            const bool notOurs = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
            if (notOurs && attempt == 1)
                continue;
            print(std::string("Exception in initial sync_schema: ") + error.what());
            // Another process holds the file: it is kept, and opening is tried again later.
            if (isBusy(error.code()))
                throw;
            // Only a file that is no database of ours goes; an unlink would succeed even while
            // another process still writes it.
            if (notOurs)
            {
                print("Trying to delete file");
                // The probe's connection is closed by now. tryToMakeConsistent creates the file
                // again when it opens it; if removal fails, it works on the file that is still
                // there.
                if (std::remove(path.c_str()) != 0)
                    print("Failed to remove db file: " + path);
            }
            // Other failures are not final either: tryToMakeConsistent syncs the schema again and
            // throws if it cannot succeed.
            break;
        }
        catch (const std::exception& error)
        {
            print(std::string("Exception in initial sync_schema: ") + error.what());
            break;
        }
    }
    tryToMakeConsistent();
}

ReportStorage::~ReportStorage()
{
    // A handle is still set here when a transaction was never committed; closing it rolls that
    // transaction back.
    if (db != nullptr)
        closeConnection(db);
}

sqlite3* ReportStorage::acquire()
{
    if (holds == 0)
    {
        sqlite3* handle = nullptr;
        openConnections.fetch_add(1);
        // Keying must come before any statement. A wrong passphrase generally shows only once a
        // statement reads the file, which is why the constructor probes with syncSchema.
        int code = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code == SQLITE_OK)
            code =
                sqlite3_key_v2(handle, "main", options.passphrase.data(), static_cast<int>(options.passphrase.size()));
        if (code == SQLITE_OK)
            code = sqlite3_busy_handler(handle, &ReportStorage::onBusy, this);
        if (code != SQLITE_OK)
        {
            // raise copies the message out of the handle, so the handle may be closed only
            // afterwards. A null handle gets the general text for the code.
            try
            {
                raise(handle, code);
            }
            catch (...)
            {
                closeConnection(handle);
                throw;
            }
        }
        // Set only after all three steps succeeded; a failed call leaves no handle and no hold,
        // and the next one starts anew.
        db = handle;
    }
    ++holds;
    return db;
}

void ReportStorage::release()
{
    // The zero check matters when commit runs without a transaction: its extra release already
    // closes the connection, and the release by Connection then finds no hold left.
    if (holds > 0 && --holds == 0)
    {
        closeConnection(db);
        db = nullptr;
    }
}

int ReportStorage::onBusy(void* self, int count)
{
    // SQLite's own pauses for its busy time-out, in milliseconds.
    static constexpr std::array<int, 12> delays = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // SQLite passes how often it has already called for this wait, and the time waited is
    // recomputed from that. For a count of 3, the pauses so far are 1 + 2 + 5 = 8 ms and the next
    // is 10 ms. Time spent in whileBusy is not counted.
    const auto& storage = *static_cast<ReportStorage*>(self);
    const int step = count < static_cast<int>(delays.size()) ? delays[static_cast<std::size_t>(count)] : delays.back();
    std::int64_t waited = 0;
    for (int i = 0; i < count; ++i)
        waited += i < static_cast<int>(delays.size()) ? delays[static_cast<std::size_t>(i)] : delays.back();
    // Returning 0 makes SQLite give up with SQLITE_BUSY. A time-out of 0 does so on the first
    // call, without a pause.
    if (waited >= storage.options.busyTimeoutMs)
        return 0;
    // Runs in the middle of a SQLite call on this connection, so the callback must not use this
    // store.
    if (storage.options.whileBusy)
        storage.options.whileBusy();
    // Cuts the last pause to what remains. With 500000 ms, after 5008 pauses 328 + 4996 * 100 =
    // 499928 ms have passed, so the next lasts 72 ms instead of 100.
    const std::int64_t pause = std::min<std::int64_t>(step, storage.options.busyTimeoutMs - waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    return 1;
}

// The entry's own mPrimaryId is ignored; the caller has to keep the returned id to update or
// remove the row later.
std::int64_t ReportStorage::insertEntry(const ReportEntry& entry)
{
    Connection connection(*this);
    Statement statement(connection, "INSERT INTO report (mUserEmail, mPackName, mTotalUsec, mSamplerate, "
                                    "mTotalNumSamples, mPluginInstanceId, mInitialTstamp, mLastCallTstamp, "
                                    "mEntryState) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    statement.bindValuesOf(entry);
    statement.step();
    // SQLite keeps this id per connection, so it must be read before the hold ends.
    return sqlite3_last_insert_rowid(connection.db);
}

// Overwrites all columns but the id with the entry's values. An id that matches no row, such as
// the default -1, changes nothing and raises no error.
void ReportStorage::updateEntry(const ReportEntry& entry)
{
    Connection connection(*this);
    Statement statement(connection, "UPDATE report SET mUserEmail = ?, mPackName = ?, mTotalUsec = ?, "
                                    "mSamplerate = ?, mTotalNumSamples = ?, mPluginInstanceId = ?, "
                                    "mInitialTstamp = ?, mLastCallTstamp = ?, mEntryState = ? WHERE mPrimaryId = ?");
    statement.bindValuesOf(entry).bind(10, entry.mPrimaryId);
    statement.step();
}

int ReportStorage::countClosedEntries(const std::string& email)
{
    Connection connection(*this);
    Statement statement(connection, "SELECT COUNT(*) FROM report WHERE ((report.mEntryState = ?) AND "
                                    "(report.mUserEmail = ?))");
    statement.bind(1, ReportEntry::closed).bind(2, email);
    return statement.step() ? statement.int32(0) : 0;
}

// Without an ORDER BY the order of the rows is not promised. A negative limit means no limit to
// SQLite.
std::vector<ReportEntry> ReportStorage::getClosedEntries(const std::string& email, std::int64_t limit)
{
    Connection connection(*this);
    Statement statement(connection, std::string("SELECT ") + allColumns +
                                        " FROM report WHERE ((report.mEntryState = ?) AND (report.mUserEmail = ?)) "
                                        "LIMIT ?");
    statement.bind(1, ReportEntry::closed).bind(2, email).bind(3, limit);
    std::vector<ReportEntry> entries;
    while (statement.step())
    {
        ReportEntry entry;
        entry.mPrimaryId = statement.int64(0);
        entry.mUserEmail = statement.text(1);
        entry.mPackName = statement.text(2);
        entry.mTotalUsec = statement.int32(3);
        entry.mSamplerate = statement.int32(4);
        entry.mTotalNumSamples = statement.int32(5);
        entry.mPluginInstanceId = statement.int32(6);
        entry.mInitialTstamp = statement.int64(7);
        entry.mLastCallTstamp = statement.int64(8);
        entry.mEntryState = statement.int32(9);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void ReportStorage::removeEntry(std::int64_t id)
{
    Connection connection(*this);
    Statement statement(connection, "DELETE FROM report WHERE mPrimaryId = ?");
    statement.bind(1, id);
    statement.step();
}

// EXCLUSIVE takes the lock at BEGIN, so waiting for other processes happens here and not halfway
// through the work. Holds go 0, 1, 2 and back to 1 on return; an insertEntry then goes to 2 and
// back to 1 on the same connection, and commit ends at 0, closing it. A failed BEGIN adds no hold.
void ReportStorage::beginExclusiveTransaction()
{
    Connection connection(*this);
    connection.exec("BEGIN EXCLUSIVE TRANSACTION");
    ++holds; // the transaction's own hold, which commit gives back
}

void ReportStorage::commit()
{
    // The transaction's hold goes whatever COMMIT answers: a connection closed with a transaction
    // still open rolls it back, so none is ever left open.
    struct TransactionHold
    {
        ReportStorage& storage;
        ~TransactionHold() { storage.release(); }
    };
    // Declared before the transaction's hold and therefore released after it, which keeps the
    // connection open until both are given back.
    Connection connection(*this);
    const TransactionHold transaction{*this};
    connection.exec("COMMIT");
}

void ReportStorage::closeTransactionIfOpen() noexcept
{
    try
    {
        bool open;
        {
            Connection connection(*this);
            // Autocommit is off exactly while a transaction is open. With no hold left, a fresh
            // connection is opened here, which is in autocommit, and nothing is committed.
            open = sqlite3_get_autocommit(connection.db) == 0;
        }
        if (open)
            commit();
    }
    catch (const std::exception& error)
    {
        print(std::string("Exception in closeTransactionIfOpen: ") + error.what());
    }
    catch (...)
    {
    }
}

// Each pass locks the file, aligns the schema and checks integrity; a failed pass empties the
// database and the next one starts from there. Success commits and returns.
void ReportStorage::tryToMakeConsistent()
{
    for (int pass = 1;; ++pass)
    {
        try
        {
            runWithRetriesAndExceptionHandling([this] { beginExclusiveTransaction(); }, 1000, 5,
                                               "tryToMakeConsistent-begin_exclusive_transaction");
            syncSchema();
            if (checkIntegrity())
            {
                commit();
                closeTransactionIfOpen();
                return;
            }
            // Handled below like any other failure of this pass: reset and try again, or rethrow
            // on the last pass.
            throw std::runtime_error("Integrity check failed");
        }
        catch (const RetriesExhausted& error)
        {
            // A file another process holds is no damage: it is left as it is.
            if (isBusy(error.lastError))
                throw std::system_error(error.lastError, error.what());
            if (pass == maxRepairPasses)
                throw;
        }
        catch (const std::exception&)
        {
            // The transaction is closed before the error leaves: when the constructor is the
            // caller, no destructor will run to close the connection.
            if (pass == maxRepairPasses)
            {
                closeTransactionIfOpen();
                throw;
            }
        }
        // Reached after a failed pass other than the last. An exception from here is outside the
        // try block and goes straight to the caller.
        resetSchema();
    }
}

// SQLite answers with the single row "ok" or with rows describing problems. Severe damage can also
// make step throw, which tryToMakeConsistent treats like a false result.
bool ReportStorage::checkIntegrity()
{
    Connection connection(*this);
    Statement statement(connection, "PRAGMA integrity_check");
    std::vector<std::string> rows;
    while (statement.step())
        rows.push_back(statement.text(0));
    if (rows.size() == 1 && rows[0] == "ok")
        return true;
    print("Integrity check results: " + std::to_string(rows.size()));
    for (const std::string& row : rows)
        print(row);
    return false;
}

// Discards all stored rows. It may be called with the failed pass's transaction still open, and
// then works on that connection.
void ReportStorage::resetSchema()
{
    {
        Connection connection(*this);
        // Forgets every table and index; what is left of them goes with the VACUUM below.
        sqlite3_exec(connection.db, "PRAGMA writable_schema = 1; DELETE FROM sqlite_master; PRAGMA writable_schema = 0",
                     nullptr, nullptr, nullptr);
    }
    // VACUUM cannot run inside a transaction, so the deletion is committed first.
    closeTransactionIfOpen();
    vacuum();
}

void ReportStorage::vacuum()
{
    Connection connection(*this);
    connection.exec("VACUUM");
}

// Has three outcomes for an existing table: a declared column that is missing or differs rebuilds
// the table and loses its rows, surplus columns are dropped with the rows kept, and a matching
// table is left alone. A missing table is created.
void ReportStorage::syncSchema()
{
    Connection connection(*this);
    struct Column
    {
        std::string name;
        bool notNull, hasDefault;
        int primaryKey, hidden;
    };
    std::vector<Column> file;
    {
        // table_xinfo also lists hidden and generated columns, which table_info leaves out.
        // Columns 1, 3, 4, 5 and 6 are name, not-null flag, default, position in the primary key
        // and hidden kind; the declared type, column 2, is not compared.
        Statement statement(connection, "PRAGMA table_xinfo(report)");
        while (statement.step())
            file.push_back({statement.text(1), statement.int32(3) != 0, !statement.isNull(4), statement.int32(5),
                            statement.int32(6)});
    }
    bool exists;
    {
        // Stepped just once, this statement is still active; the block finalises it before the
        // schema changes below, as SQLite refuses to drop a table while a read is in progress.
        Statement statement(connection, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'report'");
        exists = statement.step() && statement.int32(0) > 0;
    }
    if (!exists)
    {
        connection.exec(createTable);
        return;
    }

    bool recreate = false;
    for (const char* name : declaredColumns)
    {
        const Column declared{name, true, false, std::string(name) == "mPrimaryId" ? 1 : 0, 0};
        const auto found = std::find_if(file.begin(), file.end(), [&](const Column& c) { return c.name == name; });
        // The test for a missing column must precede the uses of found. As an example, mSamplerate
        // declared with DEFAULT 0 has hasDefault true against false, so the table is recreated.
        recreate = recreate || found == file.end() || found->notNull != declared.notNull ||
                   found->hasDefault != declared.hasDefault || found->primaryKey != declared.primaryKey ||
                   found->hidden != declared.hidden;
    }
    if (recreate)
    {
        connection.exec("DROP TABLE report");
        connection.exec(createTable);
        return;
    }
    for (const Column& column : file)
    {
        if (std::find(std::begin(declaredColumns), std::end(declaredColumns), column.name) != std::end(declaredColumns))
            continue;
        // The name comes from the file: quoted as an identifier, never spliced as it stands.
        std::string quoted = "\"";
        // Doubles each quote inside the name, so a"b becomes "a""b"; the closing quote is added in
        // the statement below.
        for (char c : column.name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        // SQLite refuses to drop some columns, such as indexed ones. The error then leaves
        // syncSchema, and within tryToMakeConsistent it leads to a reset.
        connection.exec(("ALTER TABLE report DROP COLUMN " + quoted + "\"").c_str());
    }
}

void runWithRetriesAndExceptionHandling(const std::function<void()>& operation, int attempts, int pauseMs,
                                        std::string stepName)
{
    const std::string failed = "runWithRetriesAndExceptionHandling (" + stepName + ") failed";
    std::error_code lastError;
    // With 3 attempts, failures runs 0, 1, 2 and then the loop ends. With 0 the operation is never
    // run and RetriesExhausted carries an empty code.
    for (int failures = 0; attempts == -1 || failures < attempts; ++failures)
    {
        try
        {
            operation();
            return;
        }
        catch (const std::system_error& error)
        {
            // Kept so that tryToMakeConsistent can tell a busy file from a damaged one once the
            // attempts are used up.
            lastError = error.code();
            print("Exception in runWithRetriesAndExceptionHandling (" + stepName + "): " + error.what());
        }
        catch (const std::exception& error)
        {
            // Clears the code of an earlier attempt: a busy error followed by a different failure
            // must not be reported as busy.
            lastError = {};
            print("Exception in runWithRetriesAndExceptionHandling (" + stepName + "): " + error.what());
        }
        // The pause also follows the last failure, before the throw.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    throw RetriesExhausted(failed, lastError);
}
