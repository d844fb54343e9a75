/*
 * Follows usage records through the report handler: reported records are folded into one open row
 * per plugin instance, rows are closed and stored in the database, and closed rows go to the test
 * server in batches. The tests move the clock by hand and then wait with eventually until the
 * handler's counters, the table or the request count show that its threads have caught up. They
 * compare two views, the open row in memory and the rows a separate connection reads from the
 * file.
 */
#include <gtest/gtest.h>

#include "online/VarnettaSession.h"
#include "tests/online/UsageTestSupport.h"

#include <algorithm>
#include <fstream>

using namespace std::chrono_literals;
using OnlineTest::eventually;
using UsageTest::Database;
using UsageTest::email;
using UsageTest::passphrase;
using UsageTest::record;

namespace
{
// Adds helpers that synchronise with the handler's threads. An ASSERT inside such a helper ends
// just the helper, not the test that called it.
class UsageHandler : public UsageTest::Fixture
{
protected:
    // Reports and waits until the handler has folded the record in.
    void fold(const PluginProcReport& r)
    {
        const auto instance = static_cast<std::uint32_t>(r.mPluginInstanceId);
        // Taken before reporting; read afterwards, it could already include this record and the
        // wait would not end.
        const std::uint64_t before = handler->getRecordsFoldedFor(instance);
        ASSERT_TRUE(handler->report(r));
        ASSERT_TRUE(eventually([&] { return handler->getRecordsFoldedFor(instance) > before; }));
    }

    // The instance's rows in the table: samples, microseconds, state, rate, e-mail, pack.
    std::vector<std::vector<std::string>> rowsOf(std::uint32_t instance)
    {
        // Reads through its own connection, so it shows what has reached the file, which can lag
        // behind getOpenRow. Ordering by primary id lists an instance's rows in the order they
        // were opened.
        Database db(databasePath(), passphrase());
        return db.rows("SELECT mTotalNumSamples, mTotalUsec, mEntryState, mSamplerate, mUserEmail, mPackName FROM "
                       "report WHERE mPluginInstanceId = " +
                       std::to_string(static_cast<std::int32_t>(instance)) + " ORDER BY mPrimaryId");
    }

    int closedRowsOf(const std::string& rowEmail)
    {
        Database db(databasePath(), passphrase());
        return std::stoi(
            db.scalar("SELECT COUNT(*) FROM report WHERE mEntryState = 2 AND mUserEmail = '" + rowEmail + "'"));
    }

    // Lets the upload thread run a few passes at the clock as it stands.
    void letUploadThreadRun()
    {
        // Asks for at least four more passes, because one may already have been under way with the
        // earlier clock value.
        const std::uint64_t passes = handler->getUploadPasses();
        ASSERT_TRUE(eventually([&] { return handler->getUploadPasses() > passes + 3; }));
    }
};

std::vector<std::int64_t> stampsFrom(std::int64_t first, int n)
{
    std::vector<std::int64_t> stamps;
    for (int i = 0; i < n; ++i)
        stamps.push_back(first + i);
    return stamps;
}

// Takes a copy to sort, since the tests check which rows were uploaded and not in what order.
std::vector<std::int64_t> sorted(std::vector<std::int64_t> values)
{
    std::sort(values.begin(), values.end());
    return values;
}
} // namespace

TEST_F(UsageHandler, InstanceIdsStartAtARandomNumberAndRiseByOne)
{
    const auto first = makeHandler();
    EXPECT_EQ(ReportHandler::create(keeper), first); // one per process while held
    const std::uint32_t a = first->getNextPluginInstanceId();
    const std::uint32_t b = first->getNextPluginInstanceId();
    EXPECT_GE(a, 100u);
    EXPECT_LE(a, 999999u);
    EXPECT_EQ(b, a + 1);
}

TEST_F(UsageHandler, TheFirstRecordOpensARowOfItsBlocksTime)
{
    makeHandler();
    const std::uint32_t id = handler->getNextPluginInstanceId();
    fold(record(id, 512, 48000, email, 1700000001234));
    const std::optional<ReportEntry> row = handler->getOpenRow(id);
    ASSERT_TRUE(row.has_value());
    // 512 samples at 48000 Hz last 10666.67 microseconds; the fraction is dropped.
    EXPECT_EQ(row->mTotalUsec, 10666);
    EXPECT_EQ(row->mTotalNumSamples, 512);
    EXPECT_EQ(row->mInitialTstamp, 1700000001234);
    EXPECT_EQ(row->mLastCallTstamp, 1700000001234);
    EXPECT_EQ(row->mEntryState, ReportEntry::open);
    EXPECT_EQ(rowsOf(id), (std::vector<std::vector<std::string>>{{"512", "10666", "1", "48000", email, "Orsk Talvo"}}));
}

TEST_F(UsageHandler, ANewRateEmailOrPackClosesTheRowAndOpensAnother)
{
    makeHandler();
    const struct
    {
        const char* name;
        // Built with instance id 0; the loop puts in the real id before folding it.
        PluginProcReport changed;
        std::vector<std::string> newRow;
    } cases[] = {
        {"rate", record(0, 256, 44100), {"256", "5804", "1", "44100", email, "Orsk Talvo"}},
        {"e-mail",
         record(0, 256, 48000, "other@example.com"),
         {"256", "5333", "1", "48000", "other@example.com", "Orsk Talvo"}},
        {"pack",
         record(0, 256, 48000, email, 1700000000000, "Other Pack"),
         {"256", "5333", "1", "48000", email, "Other Pack"}},
    };
    // A copy, as the loop body writes the instance id into it.
    for (auto c : cases)
    {
        const std::uint32_t id = handler->getNextPluginInstanceId();
        fold(record(id));
        fold(record(id));
        c.changed.mPluginInstanceId = static_cast<std::int32_t>(id);
        fold(c.changed);
        const auto rows = rowsOf(id);
        ASSERT_EQ(rows.size(), 2u) << c.name;
        // The time follows from the summed samples: 1024 at 48000 Hz is 21333 microseconds,
        // whereas adding two truncated 10666s would give 21332. The changed record is not counted
        // here; it starts the second row.
        EXPECT_EQ(rows[0], (std::vector<std::string>{"1024", "21333", "2", "48000", email, "Orsk Talvo"})) << c.name;
        EXPECT_EQ(rows[1], c.newRow) << c.name;
    }
}

TEST_F(UsageHandler, ARowIsClosedByTheRecordThatTakesItPastTwentyFiveMinutes)
{
    makeHandler();
    const std::uint32_t id = handler->getNextPluginInstanceId();
    // 2880000 samples, so 25 records reach exactly 1500000000 microseconds and 26 records reach
    // 1560000000. The limit has to be exceeded, not just met, and the record that does so still
    // belongs to the closed row.
    const std::int32_t minute = 48000 * 60;
    for (int i = 0; i < 25; ++i)
        fold(record(id, minute));
    ASSERT_TRUE(handler->getOpenRow(id).has_value());
    EXPECT_EQ(handler->getOpenRow(id)->mTotalUsec, 1500000000); // exactly the limit: still open
    fold(record(id, minute));
    EXPECT_FALSE(handler->getOpenRow(id).has_value());
    EXPECT_EQ(rowsOf(id), (std::vector<std::vector<std::string>>{
                              {std::to_string(26 * minute), "1560000000", "2", "48000", email, "Orsk Talvo"}}));
    // With no open row left, the next record starts a fresh one from zero.
    fold(record(id));
    EXPECT_EQ(rowsOf(id).size(), 2u);
    EXPECT_EQ(handler->getOpenRow(id)->mTotalNumSamples, 512);
}

TEST_F(UsageHandler, OpenRowsAreWrittenAtMostOncePerPeriodAcrossAllRows)
{
    makeHandler();
    const std::uint32_t a = handler->getNextPluginInstanceId(), b = handler->getNextPluginInstanceId();
    fold(record(a));
    fold(record(b));
    // Brings both rows to 1024 samples in memory while the file still holds the 512 written when
    // they were opened.
    fold(record(a));
    fold(record(b));
    EXPECT_EQ(rowsOf(a)[0][0], "512"); // in memory only
    EXPECT_EQ(rowsOf(b)[0][0], "512");

    clock.advance(300s);
    fold(record(a));
    fold(record(b));
    EXPECT_EQ(rowsOf(a)[0][0], "1536"); // the first record after the period writes its row...
    EXPECT_EQ(rowsOf(b)[0][0], "512");  // ...and starts the period again for all
    clock.advance(299s);
    fold(record(b));
    EXPECT_EQ(rowsOf(b)[0][0], "512");
    clock.advance(1s);
    fold(record(b));
    // All five records of b arrive together, 5 * 512 = 2560: the ones skipped earlier were held in
    // memory, not lost.
    EXPECT_EQ(rowsOf(b)[0][0], "2560");
}

TEST_F(UsageHandler, StoppingFoldsEveryQueuedRecordAndClosesEveryRow)
{
    makeHandler();
    const std::uint32_t a = handler->getNextPluginInstanceId(), b = handler->getNextPluginInstanceId();
    int reported = 0;
    for (int i = 0; i < 500; ++i)
        for (std::uint32_t id : {a, b})
            reported += handler->report(record(id)) ? 1 : 0;
    // A refused record would make the sample totals below wrong for a reason this test is not
    // about.
    ASSERT_EQ(reported, 1000);
    // Destroying the handler is the stop under test; the rows are read afterwards, when they must
    // be complete and in state 2.
    handler.reset();
    const std::string samples = std::to_string(500 * 512);
    EXPECT_EQ(rowsOf(a),
              (std::vector<std::vector<std::string>>{{samples, "5333333", "2", "48000", email, "Orsk Talvo"}}));
    EXPECT_EQ(rowsOf(b),
              (std::vector<std::vector<std::string>>{{samples, "5333333", "2", "48000", email, "Orsk Talvo"}}));
}

TEST_F(UsageHandler, CountsAreReadUnsignedWrapAt32BitsAndARateOfZeroNeverDivides)
{
    makeHandler();
    const std::uint32_t zero = handler->getNextPluginInstanceId();
    fold(record(zero, 512, 0));
    EXPECT_EQ(handler->getOpenRow(zero)->mTotalUsec, 0);

    // 4294967295 Hz and samples, as the records' signed fields carry them.
    const std::uint32_t wrap = handler->getNextPluginInstanceId();
    // Both fields read as 4294967295, so samples divided by rate is exactly one second.
    fold(record(wrap, -1, -1));
    EXPECT_EQ(handler->getOpenRow(wrap)->mTotalUsec, 1000000);
    // 4294967295 + 2 wraps to 1 sample, and one sample at that rate is less than a microsecond,
    // hence a time of 0.
    fold(record(wrap, 2, -1));
    EXPECT_EQ(handler->getOpenRow(wrap)->mTotalNumSamples, 1);
    EXPECT_EQ(handler->getOpenRow(wrap)->mTotalUsec, 0);
}

TEST_F(UsageHandler, NineClosedRowsWaitAndTheTenthSendsAllInOneRequest)
{
    insertClosedRows(email, 9);
    makeHandler();
    waitForStore();
    clock.advance(360s);
    // Waiting for the look itself shows that the thread counted the nine rows and chose not to
    // send; a request count of zero alone could mean it had not run yet.
    ASSERT_TRUE(eventually([&] { return handler->getUploadLooks() >= 1; }));
    clock.advance(15s);
    ASSERT_TRUE(eventually([&] { return handler->getUploadLooks() >= 2; }));
    EXPECT_EQ(uploadRequests(), 0);

    // The stamp continues the nine earlier ones, which end at 1700000000008, so the upload can be
    // compared with one unbroken run of ten.
    insertClosedRows(email, 1, 1700000000009);
    // 15 seconds are enough here because the looks so far sent nothing; after an upload the wait
    // is 360 seconds, as the next test shows.
    clock.advance(15s);
    ASSERT_TRUE(eventually([&] { return uploadRequests() == 1 && closedRowsOf(email) == 0; }));
    EXPECT_EQ(sorted(uploadedRows()), stampsFrom(1700000000000, 10));
}

TEST_F(UsageHandler, AHundredAndTwentyRowsGoUpFiftyAtATimeOnePer360Seconds)
{
    insertClosedRows(email, 120);
    makeHandler();
    waitForStore();
    clock.advance(360s);
    // Batches of fifty leave 120, then 70, then 20 rows. The last batch may be smaller, since
    // twenty still reaches the minimum of ten.
    ASSERT_TRUE(eventually([&] { return closedRowsOf(email) == 70; }));
    for (int step = 0; step < 23; ++step) // to 345 s after the upload
    {
        clock.advance(15s);
        // Gives the thread a chance to act at every step, so that a second upload before 360
        // seconds would be caught.
        letUploadThreadRun();
    }
    EXPECT_EQ(uploadRequests(), 1);
    clock.advance(15s);
    ASSERT_TRUE(eventually([&] { return closedRowsOf(email) == 20; }));
    clock.advance(360s);
    ASSERT_TRUE(eventually([&] { return closedRowsOf(email) == 0; }));
    EXPECT_EQ(uploadRequests(), 3);
    EXPECT_EQ(sorted(uploadedRows()), stampsFrom(1700000000000, 120)); // each row once
}

TEST_F(UsageHandler, AFailedUploadKeepsItsRowsAndStillCommits)
{
    // Replies are handed out in order: the first upload fails, the second succeeds.
    server.script("/v1/usage_reports", {{500, {}, "{}"}, {200, {}, "{}"}});
    insertClosedRows(email, 10);
    makeHandler();
    waitForStore();
    clock.advance(360s);
    ASSERT_TRUE(eventually([&] { return uploadRequests() == 1; }));
    // Committed: another connection can take the file for itself.
    Database db(databasePath(), passphrase());
    // An exclusive transaction cannot begin while another connection holds a lock on the file, so
    // success shows that the handler ended its own after the failed request.
    EXPECT_EQ(db.exec("BEGIN EXCLUSIVE; COMMIT"), SQLITE_OK);
    EXPECT_EQ(closedRowsOf(email), 10);

    // The failed attempt counts for the waiting time too, so the same rows are tried again one
    // full period later.
    clock.advance(360s);
    ASSERT_TRUE(eventually([&] { return closedRowsOf(email) == 0; }));
    EXPECT_EQ(uploadRequests(), 2);
}

TEST_F(UsageHandler, WithoutASessionEmailTheUploadThreadOnlySleeps)
{
    // Unlike set, change notifies the listeners, which is how the session learns that nobody is
    // signed in.
    account->change("", "");
    ASSERT_TRUE(VarnettaSession::getInstance().getSessionUserEmail().empty());
    insertClosedRows("", 10);
    // Ten rows are enough for a request, so the absence of one cannot be put down to too few rows.
    insertClosedRows(email, 10);
    makeHandler();
    waitForStore();
    clock.advance(360s);
    letUploadThreadRun();
    EXPECT_EQ(handler->getUploadLooks(), 0u);
    EXPECT_EQ(uploadRequests(), 0);
}

TEST_F(UsageHandler, RowsOfAnotherEmailAreLeftAlone)
{
    // Inserted first and with older stamps, so a selection that ignored the e-mail would pick
    // these rows before the others.
    insertClosedRows("other@example.com", 10, 1600000000000);
    insertClosedRows(email, 10);
    makeHandler();
    waitForStore();
    clock.advance(360s);
    ASSERT_TRUE(eventually([&] { return closedRowsOf(email) == 0; }));
    EXPECT_EQ(sorted(uploadedRows()), stampsFrom(1700000000000, 10));
    EXPECT_EQ(closedRowsOf("other@example.com"), 10);
}

TEST_F(UsageHandler, After401TheUploadThreadWaitsForANewSignIn)
{
    server.script("/v1/usage_reports", {{401, {}, "{\"detail\": \"expired\"}"}, {200, {}, "{}"}});
    insertClosedRows(email, 10);
    makeHandler();
    waitForStore();
    clock.advance(360s);
    // The 401 reply empties the session's e-mail, and the upload thread does not look for rows
    // without one.
    ASSERT_TRUE(eventually([&] { return VarnettaSession::getInstance().getSessionUserEmail().empty(); }));
    EXPECT_EQ(closedRowsOf(email), 10);
    const std::uint64_t looks = handler->getUploadLooks();
    clock.advance(360s);
    letUploadThreadRun();
    // A full period has passed with ten rows waiting, yet no further look took place: the missing
    // session holds the thread back, not the timer.
    EXPECT_EQ(handler->getUploadLooks(), looks);

    // The account itself is unchanged; the notification alone starts the sign-in. It completes
    // before notify returns, so the next line can check it without waiting. The clock was already
    // moved far enough for the upload that follows.
    account->notify(AccountProvider::accountChanged); // signs in again
    ASSERT_EQ(VarnettaSession::getInstance().getSessionUserEmail(), email);
    ASSERT_TRUE(eventually([&] { return closedRowsOf(email) == 0; }));
    EXPECT_EQ(uploadRequests(), 2);
}

TEST_F(UsageHandler, RowsGoUpOnlyUnderASessionOfTheirOwnAccount)
{
    insertClosedRows(email, 10);
    makeHandler();
    waitForStore();
    // The account changed and nobody was told: the upload's own check signs in as the other one.
    account->set("other@example.com", account->getAccountToken());
    clock.advance(360s);
    ASSERT_TRUE(
        eventually([&] { return VarnettaSession::getInstance().getSessionUserEmail() == "other@example.com"; }));
    // By now the session belongs to the other account. More passes give the thread the opportunity
    // to send the first account's ten rows under it, which must not happen.
    letUploadThreadRun();
    EXPECT_EQ(uploadRequests(), 0);
    EXPECT_EQ(closedRowsOf(email), 10);
}

TEST_F(UsageHandler, NothingPrintedCarriesThePassphraseOrAnEmail)
{
    std::filesystem::create_directories(OnlineTest::sharedFolder(home.path()));
    std::ofstream(databasePath(), std::ios::binary) << std::string(4096, 'z'); // no database: messages follow
    // The reply body holds an address as well, so a handler that printed server replies would fail
    // the check below.
    server.script("/v1/usage_reports", {{500, {}, "{\"detail\": \"player@example.com\"}"}});
    // Starts before the handler exists and is read after the handler is gone, so output from its
    // start, its threads and its stop is all included.
    OnlineTest::CapturedOutput output(home.path());
    makeHandler();
    waitForStore();
    const std::uint32_t id = handler->getNextPluginInstanceId();
    for (int i = 0; i < 12; ++i)
        fold(record(id, 512, 48000 + i));
    clock.advance(360s);
    ASSERT_TRUE(eventually([&] { return uploadRequests() == 1; }));
    handler.reset();
    const std::string text = output.text();
    // Proves that the capture did receive the handler's messages; without it the two absence
    // checks could pass on empty output.
    EXPECT_NE(text.find("Trying to delete file"), std::string::npos) << text;
    EXPECT_EQ(text.find(passphrase()), std::string::npos);
    EXPECT_EQ(text.find("@example.com"), std::string::npos) << text;
}

namespace
{
// Shortens the wait on a locked database, so attempts to open it fail quickly and the handler can
// be seen still trying.
class UsageHandlerWithShortBusyTimeOut : public UsageHandler
{
protected:
    void configure(OnlineSettings& s) override { s.databaseBusyTimeoutMs = 20; }
};
} // namespace

TEST_F(UsageHandlerWithShortBusyTimeOut, ADatabaseHeldByAnotherProcessIsKeptAndOpensOnceReleased)
{
    insertClosedRows("other@example.com", 3);
    // The lock must belong to another process. Reading "locked" from it makes sure that the lock
    // is held before the handler starts.
    ChildProcess holder({PYRANE_USAGE_REPORTER, "hold-lock", databasePath(), passphrase()});
    ASSERT_EQ(holder.readLine(), "locked");
    makeHandler();
    const std::uint32_t id = handler->getNextPluginInstanceId();
    // Uses report and not fold, which would wait for a folding that cannot happen until the store
    // is open. The three records stay queued meanwhile.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(handler->report(record(id)));
    letUploadThreadRun();
    EXPECT_EQ(handler->getStoreState(), ReportHandler::StoreState::opening);

    holder.finish();
    ASSERT_TRUE(eventually([&] { return handler->getRecordsFoldedFor(id) == 3; }));
    EXPECT_EQ(handler->getStoreState(), ReportHandler::StoreState::open);
    EXPECT_EQ(closedRowsOf("other@example.com"), 3); // the file and its rows were kept
    EXPECT_EQ(handler->getDroppedRecords(), 0u);
}
