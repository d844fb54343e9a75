/*
 * Tests two promises that must hold between threads. A cancellation set on one thread has to end
 * an upload that another thread is waiting in and stop later uploads given the same cancellation,
 * and a manager's account callback must not run once the manager is destroyed. The fixture points
 * the client at a local scripted server and sets both time limits to an hour, so neither of them
 * can end a held request first. Each test joins its helper thread before it checks or leaves
 * anything that thread could still touch.
 */
#include <gtest/gtest.h>

#include "online/VarnettaApiClient.h"
#include "online/VarnettaManager.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ServiceServer.h"
#include "tests/support/TempHome.h"

#include <atomic>
#include <thread>

namespace
{
class ServiceClientConcurrency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Far away: only a working cancellation ends a held request in time for the test to end.
        settings.settings.requestDeadlineMs = 3600000;
        settings.apply();
        OnlineTest::writeOverride(home.path(), server.baseUrl());
    }

    VarnettaApiClient makeClient() const
    {
        VarnettaApiConfig config = VarnettaApiConfig::create("Test||OS||Host");
        // The connection timeout gets the same hour as the request deadline, or it could end the
        // held request before the cancellation does.
        config.timeoutMs = 3600000;
        return VarnettaApiClient(config);
    }

    TempHome home;
    OnlineTest::ScopedSettings settings;
    ServiceServer server;
};
} // namespace

TEST_F(ServiceClientConcurrency, AnotherThreadCancelsTheRequestInFlightAndAllLaterOnes)
{
    server.script("/v1/usage_reports", {{200, {}, "{}", 3600.0}});
    const std::vector<UsageUploadItem> items = {{"Orsk Talvo", 10666, 1700000000000, 1700000000000}};
    RequestCancellation cancellation;
    std::thread canceller(
        [&]
        {
            // Cancelling before the arrival would test only a request that never went out, which
            // the second upload below covers.
            server.records(1); // the request has arrived and is held
            cancellation.cancel();
        });
    EXPECT_EQ(makeClient().uploadUsageReports(items, nullptr, &cancellation).getErrorMessage(),
              VarnettaApiClient::connectionFailure);
    canceller.join();
    // The client's error alone would not show that the connection was dropped, so the server's
    // side is checked too.
    const auto held = server.records(1, 1);
    ASSERT_EQ(held.requests.size(), 1u);
    EXPECT_TRUE(held.requests[0].closedBeforeAnswer);

    // Cancelled for good: nothing more goes out.
    server.script("/v1/usage_reports", {{200, {}, "{}"}});
    // The server would now answer at once with 200, so a failure here can only come from the
    // cancellation that is still set.
    EXPECT_EQ(makeClient().uploadUsageReports(items, nullptr, &cancellation).getErrorMessage(),
              VarnettaApiClient::connectionFailure);
    EXPECT_EQ(server.records().requests.size(), 1u);
}

TEST_F(ServiceClientConcurrency, AccountNotificationsNeverReachAManagerThatIsGone)
{
    // Sign-ins are refused at once: the point is the notifications, not the network.
    const RefusingPort refusing;
    OnlineTest::writeOverride(home.path(), "http://127.0.0.1:" + std::to_string(refusing.port()));
    OnlineTest::ScopedAccount account("player@example.com", OnlineTest::tokenExpiringAt(4000000000000));

    std::atomic<bool> running{true};
    std::thread notifier(
        [&]
        {
            // Alternating two addresses makes each change differ from the one before it.
            for (int i = 0; running.load(); ++i)
                account->change(i % 2 == 0 ? "a@example.com" : "b@example.com", account->getAccountToken());
        });

    struct Sink
    {
        std::atomic<bool> alive{true};
        std::atomic<int> calls{0};
        std::atomic<int> callsAfterEnd{0};
    };
    for (int round = 0; round < 100; ++round)
    {
        auto sink = std::make_unique<Sink>();
        // The callback holds a bare pointer, so the sink is created before the manager and freed
        // after it.
        Sink* target = sink.get();
        auto manager = std::make_unique<VarnettaManager>(std::make_unique<VarnettaPluginImpl>(nullptr),
                                                         [target](const juce::String&)
                                                         {
                                                             if (!target->alive.load())
                                                                 ++target->callsAfterEnd;
                                                             ++target->calls;
                                                         });
        // The manager goes first and the flag second: the other way round, a callback that runs
        // while the manager is being destroyed would be counted as late.
        manager.reset();
        sink->alive = false;
        // Without at least one call the check for late calls would pass on a callback that was
        // never connected.
        EXPECT_GE(sink->calls.load(), 1);
        EXPECT_EQ(sink->callsAfterEnd.load(), 0);
        // A call after the manager's end would also touch this freed sink, which the sanitizers see.
    }
    // The notifier loops until this flag falls, so joining first would hang.
    running = false;
    notifier.join();
}
