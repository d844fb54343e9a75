#include <gtest/gtest.h>

#include "tests/online/UsageTestSupport.h"

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using OnlineTest::eventually;
using UsageTest::Database;
using UsageTest::email;
using UsageTest::passphrase;
using UsageTest::record;

namespace
{
class UsageConcurrency : public UsageTest::Fixture
{
protected:
    // Reports `each` records from every producer thread, one instance each; the records each
    // instance got in.
    std::vector<int> produce(const std::vector<std::uint32_t>& instances, int each, std::chrono::microseconds pause)
    {
        std::vector<int> accepted(instances.size(), 0);
        std::vector<std::thread> producers;
        for (std::size_t p = 0; p < instances.size(); ++p)
            producers.emplace_back(
                [&, p]
                {
                    for (int i = 0; i < each; ++i)
                    {
                        accepted[p] += handler->report(record(instances[p])) ? 1 : 0;
                        if (pause.count() > 0)
                            std::this_thread::sleep_for(pause);
                    }
                });
        for (std::thread& producer : producers)
            producer.join();
        return accepted;
    }

    std::vector<std::uint32_t> instances(int n)
    {
        std::vector<std::uint32_t> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(handler->getNextPluginInstanceId());
        return ids;
    }

    // Samples of the instance over all its rows, once the handler is gone.
    std::int64_t samplesOf(std::uint32_t instance)
    {
        Database db(databasePath(), passphrase());
        const std::string sum = db.scalar("SELECT SUM(mTotalNumSamples) FROM report WHERE mPluginInstanceId = " +
                                          std::to_string(static_cast<std::int32_t>(instance)));
        return sum.empty() || sum == "NULL" ? 0 : std::stoll(sum);
    }
};
} // namespace

TEST_F(UsageConcurrency, AStalledUploadLosesNoRecordAndStoppingCancelsIt)
{
    server.script("/v1/usage_reports", {{200, {}, "{}", 3600.0}}); // held for an hour
    insertClosedRows(email, 10);
    makeHandler();
    waitForStore();
    const std::vector<std::uint32_t> ids = instances(4);
    clock.advance(360s);
    ASSERT_TRUE(eventually([&] { return uploadRequests() == 1; })); // the upload thread holds the database

    // Four times the ring's room: the insert thread keeps it empty meanwhile.
    const std::vector<int> accepted = produce(ids, 1024, 200us);
    EXPECT_EQ(handler->getDroppedRecords(), 0u);

    handler.reset(); // while the server still holds the answer
    const auto held = server.records(0, 1);
    ASSERT_TRUE(held.complete);
    for (const ServiceServer::Request& request : held.requests)
        if (request.path == "/v1/usage_reports")
        {
            EXPECT_TRUE(request.closedBeforeAnswer);
            EXPECT_FALSE(request.answered);
        }
    for (std::size_t p = 0; p < ids.size(); ++p)
        EXPECT_EQ(samplesOf(ids[p]), static_cast<std::int64_t>(accepted[p]) * 512) << p;
    // The cancelled upload's rows stay for the next one.
    Database db(databasePath(), passphrase());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM report WHERE mPluginInstanceId = 7"), "10");
}

TEST_F(UsageConcurrency, WhileAnotherProcessHoldsTheFileRecordsKeepLeavingTheRing)
{
    ChildProcess holder({PYRANE_USAGE_REPORTER, "hold-lock", databasePath(), passphrase()});
    ASSERT_EQ(holder.readLine(), "locked");
    makeHandler(); // its store waits for the lock
    const std::vector<std::uint32_t> ids = instances(4);
    // Half again the ring's room while the file is held, slowly enough for the busy pauses.
    const std::vector<int> accepted = produce(ids, 400, 4ms);
    for (std::size_t p = 0; p < ids.size(); ++p)
        EXPECT_EQ(accepted[p], 400) << p;
    EXPECT_EQ(handler->getStoreState(), ReportHandler::StoreState::opening);

    holder.finish();
    ASSERT_TRUE(eventually(
        [&]
        {
            for (std::uint32_t id : ids)
                if (handler->getRecordsFoldedFor(id) < 400)
                    return false;
            return true;
        }));
    handler.reset();
    for (std::uint32_t id : ids)
        EXPECT_EQ(samplesOf(id), 400 * 512);
}
