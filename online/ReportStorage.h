#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

struct sqlite3;

// One usage row as the table "report" keeps it.
struct ReportEntry
{
    std::int64_t mPrimaryId = -1;
    std::string mUserEmail;
    std::string mPackName;
    std::int32_t mTotalUsec = 0;
    std::int32_t mSamplerate = 0;
    std::int32_t mTotalNumSamples = 0;
    std::int32_t mPluginInstanceId = 0;
    std::int64_t mInitialTstamp = 0;
    std::int64_t mLastCallTstamp = 0;
    std::int32_t mEntryState = 0;

    static constexpr std::int32_t open = 1;
    static constexpr std::int32_t closed = 2;
};

// The encrypted store of usage rows: one SQLite file (SQLite3 Multiple Ciphers) with the table
// "report", shared by every process of the product; SQLite's file locks and exclusive
// transactions are all that coordinates them. Every operation outside a transaction opens,
// keys and closes the file. Not safe for concurrent use: its owner serialises all calls.
// Failures throw std::system_error in the category "SQLite error".
class ReportStorage
{
public:
    struct Options
    {
        std::string passphrase;
        int busyTimeoutMs = 500000;
        // Called, on the waiting thread, at each pause while another process holds the lock.
        std::function<void()> whileBusy;
    };

    // Opens (creating the file when missing), brings the schema in line and repairs the file.
    // A file that is not ours (another key, no database, damaged) is deleted and made anew; one
    // locked by another process past the busy time-out is kept, and the busy error thrown.
    ReportStorage(std::string path, Options options);
    ~ReportStorage();
    ReportStorage(const ReportStorage&) = delete;
    ReportStorage& operator=(const ReportStorage&) = delete;

    std::int64_t insertEntry(const ReportEntry& entry);
    void updateEntry(const ReportEntry& entry);
    int countClosedEntries(const std::string& email);
    std::vector<ReportEntry> getClosedEntries(const std::string& email, std::int64_t limit);
    void removeEntry(std::int64_t id);
    void beginExclusiveTransaction();
    void commit();
    // Commits a transaction that is still open; never throws.
    void closeTransactionIfOpen() noexcept;

    void tryToMakeConsistent();
    bool checkIntegrity();
    void resetSchema();
    void syncSchema();

    static const std::error_category& errorCategory();
    // True for SQLite's busy and locked codes: another connection holds the file.
    static bool isBusy(const std::error_code& code);

private:
    class Connection;
    class Statement;

    sqlite3* acquire();
    void release();
    void vacuum();
    static int onBusy(void* storage, int count);

    const std::string path;
    const Options options;
    sqlite3* db = nullptr;
    int holds = 0;
};

// Thrown by runWithRetriesAndExceptionHandling after its last attempt; it keeps the code of the
// last attempt's database error (none for other errors).
class RetriesExhausted : public std::runtime_error
{
public:
    RetriesExhausted(const std::string& text, std::error_code last) : std::runtime_error(text), lastError(last) {}
    const std::error_code lastError;
};

// Runs the operation until one attempt succeeds, at most attempts times (-1: without end),
// printing each failure of the standard exception family and pausing pauseMs after it; other
// exceptions pass through. After the last failure it throws RetriesExhausted
// ("runWithRetriesAndExceptionHandling (" + stepName + ") failed").
void runWithRetriesAndExceptionHandling(const std::function<void()>& operation, int attempts, int pauseMs,
                                        std::string stepName);
