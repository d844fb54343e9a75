#pragma once

#include "online/AutoLoginManager.h"
#include "online/ReportHandler.h"
#include "online/ReportStorage.h"
#include "online/VarnettaPluginInterface.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ServiceServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

// What the usage tests share: a home, a server that signs the account in, a keeper, a clock of
// the usage thresholds that the test moves, and the database read and written from outside.
namespace UsageTest
{

const std::string email = "player@example.com";

inline std::string passphrase()
{
    return OnlineSettings().databasePassphrase;
}

// The steady clock of the thresholds, moved by hand.
struct ManualSteadyClock
{
    std::atomic<std::int64_t> nanoseconds{1000000000000};
    std::function<std::chrono::steady_clock::time_point()> function()
    {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds.load())); };
    }
    void advance(std::chrono::steady_clock::duration by) { nanoseconds += std::chrono::nanoseconds(by).count(); }
};

// The usage database opened as any other SQLite user would, with a key.
class Database
{
public:
    Database(const std::string& path, const std::string& key)
    {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_key(db, key.data(), static_cast<int>(key.size()));
        sqlite3_busy_timeout(db, 60000);
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // SQLite's primary code of the statements.
    int exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) & 0xff; }

    // Every row of the query as texts, or the primary error code in `error`.
    std::vector<std::vector<std::string>> rows(const std::string& sql, int* error = nullptr)
    {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        while (code == SQLITE_OK || code == SQLITE_ROW)
        {
            if ((code = sqlite3_step(statement)) != SQLITE_ROW)
                break;
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
            {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.emplace_back(text != nullptr ? text : "NULL");
            }
            result.push_back(std::move(row));
        }
        if (error != nullptr)
            *error = code == SQLITE_DONE ? SQLITE_OK : code & 0xff;
        sqlite3_finalize(statement);
        return result;
    }

    std::string scalar(const std::string& sql)
    {
        const auto result = rows(sql);
        return result.empty() || result[0].empty() ? std::string() : result[0][0];
    }

private:
    sqlite3* db = nullptr;
};

// A record of one block.
inline PluginProcReport record(std::uint32_t instance, std::int32_t samples = 512, std::int32_t rate = 48000,
                               const std::string& userEmail = email, std::int64_t tstamp = 1700000000000,
                               const std::string& pack = "Orsk Talvo")
{
    PluginProcReport r;
    r.mUserEmail.assign(userEmail);
    r.mPackName.assign(pack);
    r.mSamplerate = rate;
    r.mTotalNumSamples = samples;
    r.mPluginInstanceId = static_cast<std::int32_t>(instance);
    r.mTstamp = tstamp;
    return r;
}

// Home, server, signed-in account and keeper; the handler is made by each test.
class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.settings.idleSleep = std::chrono::milliseconds(1);
        settings.settings.steadyClock = clock.function();
        configure(settings.settings);
        settings.apply();
        OnlineTest::writeOverride(home.path(), server.baseUrl());
        server.script(
            "/v1/login_v2",
            {{201,
              {{"authorization",
                "Bearer " + OnlineTest::tokenExpiringAt(juce::Time::currentTimeMillis() + 3600000).toStdString()}},
              "{\"username\": \"player\"}"}});
        server.script("/v1/usage_reports", {{200, {}, "{}"}});
        keeper = AutoLoginManager::getInstance(plugin);
    }

    void TearDown() override
    {
        handler.reset();
        keeper.reset();
    }

    // Settings of a test before it starts.
    virtual void configure(OnlineSettings&) {}

    std::shared_ptr<ReportHandler> makeHandler()
    {
        handler = ReportHandler::create(keeper);
        return handler;
    }
    void waitForStore() const
    {
        ASSERT_TRUE(
            OnlineTest::eventually([this] { return handler->getStoreState() != ReportHandler::StoreState::opening; }));
    }

    std::string databasePath() const { return (OnlineTest::sharedFolder(home.path()) / ".dbvn").string(); }

    // Closed rows of the e-mail in the database, made before the handler runs; initial time
    // stamps from `first` up.
    void insertClosedRows(const std::string& rowEmail, int n, std::int64_t first = 1700000000000)
    {
        std::filesystem::create_directories(OnlineTest::sharedFolder(home.path()));
        ReportStorage storage(databasePath(), {passphrase(), 60000, {}});
        // One transaction: one connection for every row.
        storage.beginExclusiveTransaction();
        for (int i = 0; i < n; ++i)
        {
            ReportEntry row;
            row.mUserEmail = rowEmail;
            row.mPackName = "Orsk Talvo";
            row.mTotalUsec = 1000 + i;
            row.mSamplerate = 48000;
            row.mTotalNumSamples = 48 + i;
            row.mPluginInstanceId = 7;
            row.mInitialTstamp = first + i;
            row.mLastCallTstamp = first + i + 1;
            row.mEntryState = ReportEntry::closed;
            storage.insertEntry(row);
        }
        storage.commit();
    }

    // The initial time stamps of every row the server received, in order.
    std::vector<std::int64_t> uploadedRows()
    {
        std::vector<std::int64_t> stamps;
        for (const ServiceServer::Request& request : server.records().requests)
        {
            if (request.path != "/v1/usage_reports")
                continue;
            const juce::var body = juce::JSON::parse(juce::String::fromUTF8(request.body.c_str()));
            for (int i = 0; i < body.size(); ++i)
                stamps.push_back(static_cast<juce::int64>(body[i]["initial_tstamp"]));
        }
        return stamps;
    }
    int uploadRequests()
    {
        int n = 0;
        for (const ServiceServer::Request& request : server.records().requests)
            n += request.path == "/v1/usage_reports";
        return n;
    }

    TempHome home;
    OnlineTest::ScopedSettings settings;
    ManualSteadyClock clock;
    ServiceServer server;
    OnlineTest::ScopedAccount account{juce::String(email), OnlineTest::tokenExpiringAt(4000000000000)};
    VarnettaPluginImpl plugin{nullptr};
    std::shared_ptr<AutoLoginManager> keeper;
    std::shared_ptr<ReportHandler> handler;
};

} // namespace UsageTest
