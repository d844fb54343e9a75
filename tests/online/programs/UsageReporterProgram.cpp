// A second process of the product for the online tests, sharing the tests' home and server.
//
//   online_usage_reporter hold-lock <database> <passphrase>
//       holds an exclusive lock on the database until its standard input closes.
//   online_usage_reporter report <rows> <first time stamp> <e-mail>
//       reports records that make <rows> closed rows of the e-mail (each row's initial time stamp
//       is <first time stamp> + its number) and says "reported" once they are stored; on the line
//       "go" it signs in as the e-mail and uploads with short intervals; it stops cleanly when its
//       standard input closes.
// Each prints one line when it is ready.

#include "online/ReportHandler.h"
#include "online/VarnettaManager.h"
#include "tests/online/OnlineTestSupport.h"

#include <sqlite3.h>

#include <iostream>
#include <string>

namespace
{
// The next line of input; false at its end.
bool nextLine(std::string& line)
{
    return static_cast<bool>(std::getline(std::cin, line));
}

void waitForEndOfInput()
{
    std::string line;
    while (nextLine(line))
    {
    }
}

int holdLock(const std::string& path, const std::string& passphrase)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        sqlite3_key(db, passphrase.data(), static_cast<int>(passphrase.size())) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        std::cout << "failed" << std::endl;
        return 1;
    }
    std::cout << "locked" << std::endl;
    waitForEndOfInput();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

int report(int rows, std::int64_t firstTstamp, const std::string& email)
{
    OnlineSettings settings;
    settings.idleSleep = std::chrono::milliseconds(2);
    settings.uploadInterval = std::chrono::milliseconds(0);
    settings.uploadAttemptInterval = std::chrono::milliseconds(10);
    OnlineSettings::set(settings);
    // Nobody is signed in until "go", so nothing goes up before every row is stored.
    const juce::String token = OnlineTest::tokenExpiringAt(juce::Time::currentTimeMillis() + 3600000);
    const auto account = std::make_shared<OnlineTest::FakeAccount>(juce::String(), token);
    AccountProvider::install(account);
    {
        VarnettaManager manager(std::make_unique<VarnettaPluginImpl>(nullptr), [](const juce::String&) {});
        const std::shared_ptr<ReportHandler> handler = manager.getReportHandler();
        const std::uint32_t instance = handler->getNextPluginInstanceId();
        // Every record at a new rate closes the row before it.
        for (int row = 0; row <= rows; ++row)
        {
            PluginProcReport record;
            record.mUserEmail.assign(email);
            record.mPackName.assign("Orsk Talvo");
            record.mSamplerate = 40000 + row;
            record.mTotalNumSamples = 512;
            record.mPluginInstanceId = static_cast<std::int32_t>(instance);
            record.mTstamp = firstTstamp + row;
            while (!handler->report(record))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        while (handler->getRecordsFoldedFor(instance) < static_cast<std::uint64_t>(rows) + 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::cout << "reported" << std::endl;
        std::string line;
        if (nextLine(line) && line == "go")
            account->change(juce::String(email), token);
        waitForEndOfInput();
    }
    AccountProvider::install(nullptr);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold-lock" && argc == 4)
        return holdLock(argv[2], argv[3]);
    if (mode == "report" && argc == 5)
        return report(std::stoi(argv[2]), std::stoll(argv[3]), argv[4]);
    std::cerr << "usage: online_usage_reporter hold-lock <database> <passphrase> | report <rows> <first> <e-mail>"
              << std::endl;
    return 2;
}
