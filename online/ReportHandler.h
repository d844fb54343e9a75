#pragma once

#include "online/BoundedRequest.h"
#include "online/IPluginProcReportHandler.h"
#include "online/OnlineSettings.h"
#include "online/PluginProcReport.h"
#include "online/ReportStorage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

class AutoLoginManager;

// The process's sink of usage records. Processors hand it one record per audio block without
// locking; its insert thread folds the records of each plug-in instance into one row of the
// encrypted usage database, and its upload thread sends closed rows of the session's e-mail to
// the service in batches. One per process while any processor holds it; every process of the
// product shares the database file.
class ReportHandler : public IPluginProcReportHandler
{
public:
    // The process's handler; the first call makes it (the database opens on its insert thread).
    // Throws when a thread cannot be started.
    static std::shared_ptr<ReportHandler> create(std::shared_ptr<AutoLoginManager> keeper);

    // Stops both threads: a request in flight is cancelled, waiting records are folded in and
    // every open row is closed.
    ~ReportHandler() override;

    bool report(const PluginProcReport& record) override;
    std::uint32_t getNextPluginInstanceId() override;

    enum class StoreState
    {
        opening,
        open,
        unavailable // cannot be opened: records are counted and dropped
    };
    StoreState getStoreState() const { return storeState.load(); }
    // Records lost so far: the ring or the backlog was full, or there is no store.
    std::uint64_t getDroppedRecords() const { return droppedRecords.load(); }
    // Records of the instance folded into its rows so far.
    std::uint64_t getRecordsFoldedFor(std::uint32_t instanceId) const;
    // The instance's open row as it stands in memory.
    std::optional<ReportEntry> getOpenRow(std::uint32_t instanceId) const;
    // Passes of the upload thread, and those of them that looked at the table.
    std::uint64_t getUploadPasses() const { return uploadPasses.load(); }
    std::uint64_t getUploadLooks() const { return uploadLooks.load(); }

    static constexpr int queueCapacity = 1024;

private:
    struct MakeSharedEnabler;
    explicit ReportHandler(std::shared_ptr<AutoLoginManager> keeper);

    void threadFuncInsertLocal();
    void threadFuncUpload();
    // Moves what waits in the ring into the backlog; the insert thread only.
    void drainQueue();
    bool openStore();
    // Folds what the backlog holds; false when it held nothing.
    bool foldBacklog(bool wait);
    bool tryProcessSingleEntry(const PluginProcReport& record, std::chrono::steady_clock::time_point now);
    ReportEntry rowFrom(const PluginProcReport& record) const;
    void closeOpenRows();
    void uploadPass();
    void sleepUnlessStopped(std::chrono::steady_clock::duration duration);

    const OnlineSettings settings;
    const std::shared_ptr<AutoLoginManager> keeper;
    const std::string databasePath;
    std::atomic<std::uint32_t> nextInstanceId;
    PluginProcReportQueue queue{queueCapacity};
    std::atomic<bool> stopFlag{false};
    std::mutex stopLock;
    std::condition_variable stopSignal;
    RequestCancellation cancellation;

    mutable std::mutex databaseMutex;
    std::unique_ptr<ReportStorage> storage;                         // guarded by databaseMutex
    std::unordered_map<std::uint32_t, ReportEntry> openRows;        // guarded by databaseMutex
    std::unordered_map<std::uint32_t, std::uint64_t> foldedRecords; // guarded by databaseMutex
    std::chrono::steady_clock::time_point lastPeriodicWrite, lastUpload, lastUploadAttempt;

    // The insert thread's own.
    std::deque<PluginProcReport> backlog;
    std::thread::id insertThreadId;

    std::atomic<StoreState> storeState{StoreState::opening};
    std::atomic<std::uint64_t> droppedRecords{0};
    std::atomic<std::uint64_t> uploadPasses{0};
    std::atomic<std::uint64_t> uploadLooks{0};

    std::thread insertThread;
    std::thread uploadThread;
};
