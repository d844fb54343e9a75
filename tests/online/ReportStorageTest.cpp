/*
 * Checks the encrypted report table and the retry helper around its steps. Constructing a storage
 * already does the work of creating, checking, synchronising or replacing the file, so many tests
 * prepare a file, open a storage once and then inspect the result through a separate connection.
 * Two outcomes are kept apart throughout: a file that cannot be read as this database is deleted
 * and made anew, while one that is merely locked is left as it is and reported as busy. Captured
 * output shows which path was taken.
 */
#include <gtest/gtest.h>

#include "online/ReportStorage.h"
#include "tests/online/UsageTestSupport.h"

#include <fstream>

using UsageTest::Database;
using UsageTest::passphrase;

namespace
{
class UsageDatabase : public ::testing::Test
{
protected:
    // Constructs a new storage on the same path at each call. Where a test ignores the result, the
    // constructor's work is the point and the storage is destroyed at the end of that statement.
    std::unique_ptr<ReportStorage> open(int busyTimeoutMs = 60000)
    {
        return std::make_unique<ReportStorage>(path, ReportStorage::Options{passphrase(), busyTimeoutMs, {}});
    }

    // The last-call stamp is set 10 after the first, a fixed distance by which a test can tell
    // that the two columns were not swapped. The primary id is left alone, since inserting yields
    // it.
    static ReportEntry row(const std::string& email, std::int32_t state, std::int64_t tstamp = 1700000000000)
    {
        ReportEntry entry;
        entry.mUserEmail = email;
        entry.mPackName = "Orsk Talvo";
        entry.mTotalUsec = 10666;
        entry.mSamplerate = 48000;
        entry.mTotalNumSamples = 512;
        entry.mPluginInstanceId = 4242;
        entry.mInitialTstamp = tstamp;
        entry.mLastCallTstamp = tstamp + 10;
        entry.mEntryState = state;
        return entry;
    }

    // A table "report" made from outside with the given declaration and one row.
    void makeTable(const std::string& declaration, const std::string& insert)
    {
        // The connection closes when this helper returns, before the storage under test opens the
        // same file.
        Database db(path, passphrase());
        ASSERT_EQ(db.exec("CREATE TABLE report (" + declaration + ")"), SQLITE_OK) << declaration;
        ASSERT_EQ(db.exec(insert), SQLITE_OK) << insert;
    }

    // Has to stay declared before path, which is built from it: members are initialised in the
    // order of their declaration.
    TempHome home;
    const std::string path = (home.path() / ".dbvn").string();
};

// The schema test edits this text by searching for ", mEntryState)" and ", 6, 2)"; a changed
// spelling would make the replacement silently do nothing.
const char* const rowInsert =
    "INSERT INTO report (mUserEmail, mPackName, mTotalUsec, mSamplerate, mTotalNumSamples, mPluginInstanceId, "
    "mInitialTstamp, mLastCallTstamp, mEntryState) VALUES ('a@example.com', 'Orsk Talvo', 1, 48000, 48, 1, 5, 6, 2)";
// The declaration the storage accepts unchanged. The schema cases below are made from it by text
// replacement, so its wording has to match their search strings, and mEntryState must stay last
// for the case that cuts it off.
const char* const declaredTable =
    "mPrimaryId INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, mUserEmail TEXT NOT NULL, mPackName TEXT NOT NULL, "
    "mTotalUsec INTEGER NOT NULL, mSamplerate INTEGER NOT NULL, mTotalNumSamples INTEGER NOT NULL, "
    "mPluginInstanceId INTEGER NOT NULL, mInitialTstamp INTEGER NOT NULL, mLastCallTstamp INTEGER NOT NULL, "
    "mEntryState INTEGER NOT NULL";
} // namespace

TEST_F(UsageDatabase, AMissingFileIsCreatedEncryptedWithItsTable)
{
    OnlineTest::CapturedOutput output(home.path());
    open();
    EXPECT_EQ(output.text(), "");
    Database db(path, passphrase());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'report'"), "1");
    EXPECT_EQ(db.scalar("PRAGMA integrity_check"), "ok");
    // An unencrypted SQLite file begins with these 16 bytes. The explicit length keeps the final
    // zero byte, which a plain literal conversion would drop.
    EXPECT_NE(OnlineTest::readFile(path).substr(0, 16), std::string("SQLite format 3\0", 16));
}

TEST_F(UsageDatabase, TheRightKeyReadsTheRowsAndAnotherOneFindsNoDatabase)
{
    open()->insertEntry(row("a@example.com", ReportEntry::closed));
    Database right(path, passphrase());
    EXPECT_EQ(right.scalar("SELECT mUserEmail || '|' || mTotalUsec || '|' || mInitialTstamp FROM report"),
              "a@example.com|10666|1700000000000");
    int error = 0;
    Database wrong(path, "another-passphrase");
    // The wrong key is noticed when the file's content is read, so the error is taken from the
    // query.
    wrong.rows("SELECT * FROM report", &error);
    EXPECT_EQ(error, SQLITE_NOTADB);
}

TEST_F(UsageDatabase, RowsAreCountedReadUpdatedAndRemovedByTheirEmailAndState)
{
    auto storage = open();
    storage->beginExclusiveTransaction(); // one connection for all of them
    for (int i = 0; i < 120; ++i)
        storage->insertEntry(row("a@example.com", ReportEntry::closed, 1000 + i));
    storage->insertEntry(row("a@example.com", ReportEntry::open));
    for (int i = 0; i < 3; ++i)
        storage->insertEntry(row("b@example.com", ReportEntry::closed));
    // A value is data, never SQL.
    const std::string hostile = "x@example.com'); DROP TABLE report; --";
    // The quote and the DROP must be stored as plain text. That the count below finds this row by
    // the same string shows that lookups treat it as data too.
    storage->insertEntry(row(hostile, ReportEntry::closed));
    storage->commit();

    // 120 and not 121, because the open row of the same e-mail does not count.
    EXPECT_EQ(storage->countClosedEntries("a@example.com"), 120);
    EXPECT_EQ(storage->countClosedEntries("b@example.com"), 3);
    EXPECT_EQ(storage->countClosedEntries(hostile), 1);
    EXPECT_EQ(storage->countClosedEntries("nobody@example.com"), 0);

    const std::vector<ReportEntry> batch = storage->getClosedEntries("a@example.com", 50);
    ASSERT_EQ(batch.size(), 50u);
    for (const ReportEntry& entry : batch)
    {
        EXPECT_EQ(entry.mUserEmail, "a@example.com");
        EXPECT_EQ(entry.mEntryState, ReportEntry::closed);
        EXPECT_EQ(entry.mPackName, "Orsk Talvo");
        EXPECT_EQ(entry.mTotalUsec, 10666);
        EXPECT_EQ(entry.mPluginInstanceId, 4242);
        EXPECT_EQ(entry.mLastCallTstamp, entry.mInitialTstamp + 10);
    }

    std::int64_t highest = 0;
    storage->beginExclusiveTransaction();
    for (const ReportEntry& entry : batch)
    {
        highest = std::max(highest, entry.mPrimaryId);
        storage->removeEntry(entry.mPrimaryId);
    }
    storage->commit();
    // 120 closed rows less the batch of 50.
    EXPECT_EQ(storage->countClosedEntries("a@example.com"), 70);
    storage->removeEntry(highest); // gone already: no error
    ReportEntry ghost = row("a@example.com", ReportEntry::closed);
    ghost.mPrimaryId = 999999;
    storage->updateEntry(ghost); // no such row: nothing changes

    // Ids are never used again.
    Database db(path, passphrase());
    // This is the last row inserted, the one with the SQL text as its e-mail. Without
    // AUTOINCREMENT, SQLite would take the highest remaining id plus one and so hand out the
    // deleted id again.
    const std::int64_t top = std::stoll(db.scalar("SELECT MAX(mPrimaryId) FROM report"));
    db.exec("DELETE FROM report WHERE mPrimaryId = " + std::to_string(top));
    EXPECT_GT(storage->insertEntry(row("a@example.com", ReportEntry::open)), top);

    ReportEntry changed = storage->getClosedEntries("b@example.com", 1).at(0);
    // Works on a row as it was read, with its primary id filled in, since that id selects the row
    // to update. Reopening it lowers the closed count from 3 to 2.
    changed.mTotalNumSamples = 99;
    changed.mEntryState = ReportEntry::open;
    storage->updateEntry(changed);
    EXPECT_EQ(storage->countClosedEntries("b@example.com"), 2);
    EXPECT_EQ(db.scalar("SELECT mTotalNumSamples FROM report WHERE mPrimaryId = " + std::to_string(changed.mPrimaryId)),
              "99");
}

TEST_F(UsageDatabase, SchemaSynchronisationKeepsOrRecreatesTheTable)
{
    // Differences fall into two groups. An extra column is removed and another column type is
    // tolerated, both with the row kept; a missing column, a lost NOT NULL or an added default
    // leads to a new, empty table.
    const struct
    {
        const char* name;
        // One case adds a column named odd"name, whose quote has to be doubled again in any SQL
        // that names it.
        std::string declaration;
        bool rowsKept;
        const char* totalUsecType; // as declared afterwards
        // Expected afterwards, not as declared: the tables with an extra column start with 11 and
        // end with 10.
        int columns;
    } cases[] = {
        {"an extra column", std::string(declaredTable) + ", mExtra TEXT", true, "INTEGER", 10},
        {"an extra column with a quote", std::string(declaredTable) + ", \"odd\"\"name\" TEXT", true, "INTEGER", 10},
        {"mEntryState missing", std::string(declaredTable).substr(0, std::string(declaredTable).rfind(", mEntryState")),
         false, "INTEGER", 10},
        {"mPackName nullable",
         juce::String(declaredTable).replace("mPackName TEXT NOT NULL", "mPackName TEXT").toStdString(), false,
         "INTEGER", 10},
        {"mTotalUsec REAL",
         juce::String(declaredTable).replace("mTotalUsec INTEGER NOT NULL", "mTotalUsec REAL NOT NULL").toStdString(),
         true, "REAL", 10},
        {"a default",
         juce::String(declaredTable)
             .replace("mSamplerate INTEGER NOT NULL", "mSamplerate INTEGER NOT NULL DEFAULT 0")
             .toStdString(),
         false, "INTEGER", 10},
    };
    for (const auto& c : cases)
    {
        // Each case needs a fresh file, or makeTable would fail on the table left by the previous
        // one.
        std::filesystem::remove(path);
        // This table has no such column, so the insert must leave out both the column and its
        // value.
        const bool missingState = std::string(c.name) == "mEntryState missing";
        makeTable(c.declaration,
                  missingState
                      ? juce::String(rowInsert).replace(", mEntryState)", ")").replace(", 6, 2)", ", 6)").toStdString()
                      : std::string(rowInsert));
        open();
        Database db(path, passphrase());
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM report"), c.rowsKept ? "1" : "0") << c.name;
        EXPECT_EQ(db.rows("PRAGMA table_xinfo(report)").size(), static_cast<std::size_t>(c.columns)) << c.name;
        EXPECT_EQ(db.scalar("SELECT type FROM pragma_table_xinfo('report') WHERE name = 'mTotalUsec'"), c.totalUsecType)
            << c.name;
        EXPECT_EQ(db.scalar("PRAGMA integrity_check"), "ok") << c.name;
    }
}

TEST_F(UsageDatabase, AFileThatIsNoDatabaseOfOursIsDeletedAndMadeAnew)
{
    const struct
    {
        const char* name;
        // Puts the unusable file in place. A database under another passphrase has to be treated
        // like garbage, because without its key the two look the same.
        std::function<void()> make;
    } cases[] = {
        {"garbage", [&] { std::ofstream(path, std::ios::binary) << std::string(8192, '\x42'); }},
        {"another passphrase",
         [&]
         {
             Database other(path, "someone-else's-passphrase");
             other.exec("CREATE TABLE report (x INTEGER); INSERT INTO report VALUES (1)");
         }},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove(path);
        c.make();
        OnlineTest::CapturedOutput output(home.path());
        open();
        const std::string text = output.text();
        // rfind with position 0 tests whether the output starts with this text; further lines may
        // follow. The reason appears twice because a system_error joins its own message with the
        // text of its code.
        EXPECT_EQ(text.rfind("Exception in initial sync_schema: file is not a database: file is not a database\n"
                             "Trying to delete file\n",
                             0),
                  0u)
            << c.name << ": " << text;
        EXPECT_EQ(text.find(passphrase()), std::string::npos);
        Database db(path, passphrase());
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM report"), "0") << c.name;
    }
}

TEST_F(UsageDatabase, AFileThatFailsItsIntegrityCheckIsEmptiedAndRebuilt)
{
    makeTable(declaredTable, rowInsert);
    {
        // An index whose declaration no longer matches its entries.
        Database db(path, passphrase());
        // Both rows share one pack name but differ in e-mail, so index entries built from the pack
        // name cannot pass for entries of the e-mail column.
        ASSERT_EQ(db.exec("INSERT INTO report (mUserEmail, mPackName, mTotalUsec, mSamplerate, mTotalNumSamples, "
                          "mPluginInstanceId, mInitialTstamp, mLastCallTstamp, mEntryState) VALUES ('b@example.com', "
                          "'Orsk Talvo', 1, 48000, 48, 1, 5, 6, 2); CREATE INDEX byPack ON report(mPackName)"),
                  SQLITE_OK);
        // Changes the stored declaration without touching the index entries, which writable_schema
        // permits. The file still decrypts and opens; just its integrity check fails.
        ASSERT_EQ(db.exec("PRAGMA writable_schema = 1; UPDATE sqlite_master SET sql = 'CREATE INDEX byPack ON "
                          "report(mUserEmail)' WHERE name = 'byPack'; PRAGMA writable_schema = 0"),
                  SQLITE_OK);
    }
    {
        Database db(path, passphrase());
        // Makes sure that the damage took effect, read by a new connection that loads the altered
        // declaration. Otherwise the rest would test a sound file.
        ASSERT_NE(db.scalar("PRAGMA integrity_check"), "ok");
    }
    OnlineTest::CapturedOutput output(home.path());
    open();
    const std::string text = output.text();
    EXPECT_EQ(text.rfind("Integrity check results: ", 0), 0u) << text;
    Database db(path, passphrase());
    EXPECT_EQ(db.scalar("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM report"), "0");
    // The index has to go along with the rows, as a leftover declaration would bring the mismatch
    // back.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'byPack'"), "0");
}

TEST_F(UsageDatabase, AFileLockedByAnotherProcessPastTheBusyTimeOutIsKept)
{
    // Creates the file with one row before the other process locks it; that row later proves that
    // the file was not replaced.
    open()->insertEntry(row("a@example.com", ReportEntry::closed));
    ChildProcess holder({PYRANE_USAGE_REPORTER, "hold-lock", path, passphrase()});
    ASSERT_EQ(holder.readLine(), "locked");
    OnlineTest::CapturedOutput output(home.path());
    try
    {
        // Waits 50 milliseconds in place of the default minute, so the lock outlasts the wait.
        open(50);
        ADD_FAILURE() << "opened while locked";
    }
    catch (const std::system_error& error)
    {
        // Callers tell a locked file from a broken one by this code, and the broken kind leads to
        // deletion.
        EXPECT_TRUE(ReportStorage::isBusy(error.code())) << error.what();
        EXPECT_STREQ(error.code().category().name(), "SQLite error");
    }
    const std::string text = output.text();
    EXPECT_EQ(text.find("Trying to delete file"), std::string::npos) << text;
    // The lock has to be released first, or the check that reopens the file would wait for it.
    holder.finish();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(open()->countClosedEntries("a@example.com"), 1);
}

TEST_F(UsageDatabase, AnEmptyPassphraseIsRefused)
{
    EXPECT_THROW(ReportStorage(path, ReportStorage::Options{"", 1000, {}}), std::system_error);
    // The refusal comes before the file is created, so no database is left behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(UsageDatabase, TransactionsEndWhateverHappens)
{
    auto storage = open();
    // No transaction: nothing to do, nothing printed.
    {
        OnlineTest::CapturedOutput output(home.path());
        storage->closeTransactionIfOpen();
        EXPECT_EQ(output.text(), "");
    }
    storage->beginExclusiveTransaction();
    storage->insertEntry(row("a@example.com", ReportEntry::closed));
    // Ends the transaction by committing and not by rolling back, which is why the row is counted
    // afterwards.
    storage->closeTransactionIfOpen(); // commits
    EXPECT_EQ(storage->countClosedEntries("a@example.com"), 1);

    storage->beginExclusiveTransaction();
    // The failed second begin must leave the first transaction usable, so the commit that follows
    // still has something to end.
    EXPECT_THROW(storage->beginExclusiveTransaction(), std::system_error); // nested: refused, first one kept
    storage->commit();
    // Nothing holds the file any more: another connection may lock it.
    Database db(path, passphrase());
    EXPECT_EQ(db.exec("BEGIN EXCLUSIVE; COMMIT"), SQLITE_OK);
}

TEST(RetryWrapper, RetriesUntilSuccessPrintingEachFailure)
{
    TempHome home;
    OnlineTest::CapturedOutput output(home.path());
    int calls = 0;
    runWithRetriesAndExceptionHandling(
        [&]
        {
            // Fails on calls 1 and 2 and succeeds on 3, far below the 100 attempts allowed, so
            // success is what ends the loop.
            if (++calls <= 2)
                throw std::runtime_error("busy " + std::to_string(calls));
        },
        100, 5, "step-a");
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(output.text(), "Exception in runWithRetriesAndExceptionHandling (step-a): busy 1\n"
                             "Exception in runWithRetriesAndExceptionHandling (step-a): busy 2\n");
}

TEST(RetryWrapper, GivesUpAfterItsAttemptsWithTheStepsError)
{
    TempHome home;
    const struct
    {
        // Zero and -2 mean that the step is not run at all, yet the helper still throws. Only -1
        // stands for retrying without end, as the last test shows.
        int attempts;
        int calls;
    } cases[] = {{100, 100}, {1, 1}, {0, 0}, {-2, 0}};
    for (const auto& c : cases)
    {
        OnlineTest::CapturedOutput output(home.path());
        int calls = 0;
        try
        {
            runWithRetriesAndExceptionHandling(
                [&]
                {
                    ++calls;
                    // The code carries the busy state to the caller through lastError. Its text
                    // repeats the message, hence the doubled "database is locked" in the printed
                    // line.
                    throw std::system_error(SQLITE_BUSY, ReportStorage::errorCategory(), "database is locked");
                },
                c.attempts, 0, "threadFuncUpload-count");
            ADD_FAILURE() << c.attempts;
        }
        catch (const RetriesExhausted& error)
        {
            EXPECT_STREQ(error.what(), "runWithRetriesAndExceptionHandling (threadFuncUpload-count) failed");
            // With no call made there was no error to keep, so lastError must not read as busy.
            EXPECT_EQ(ReportStorage::isBusy(error.lastError), c.calls > 0) << c.attempts;
        }
        EXPECT_EQ(calls, c.calls) << c.attempts;
        const std::string text = output.text();
        std::size_t lines = 0;
        // The first search wants the complete line; later ones count further lines by "Exception
        // in". The blank matters, since the helper's own name contains "ExceptionHandling".
        for (std::size_t at = text.find("Exception in runWithRetriesAndExceptionHandling (threadFuncUpload-count): "
                                        "database is locked: database is locked\n");
             at != std::string::npos; at = text.find("Exception in", at + 1))
            ++lines;
        EXPECT_EQ(lines, static_cast<std::size_t>(c.calls)) << c.attempts;
    }
}

TEST(RetryWrapper, WithoutEndItRetriesUntilSuccessAndLetsForeignExceptionsThrough)
{
    TempHome home;
    OnlineTest::CapturedOutput output(home.path());
    int calls = 0;
    runWithRetriesAndExceptionHandling(
        [&]
        {
            // Throws six times and succeeds on the seventh call.
            if (++calls < 7)
                throw std::logic_error("not yet");
        },
        -1, 0, "forever");
    EXPECT_EQ(calls, 7);

    calls = 0;
    EXPECT_THROW(runWithRetriesAndExceptionHandling(
                     [&]
                     {
                         ++calls;
                         // An int is not derived from std::exception, so it passes straight
                         // through: one call despite 100 attempts, and no RetriesExhausted in its
                         // place.
                         throw 42;
                     },
                     100, 0, "foreign"),
                 int);
    EXPECT_EQ(calls, 1);
}
