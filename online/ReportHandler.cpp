/*
 * Folds usage records into database rows and sends closed rows to the service. Reporting threads
 * push into a ring; the insert thread moves records to a backlog and folds them into one open row
 * per plugin instance, while the upload thread counts, sends and deletes closed rows. Both use the
 * store under databaseMutex, which an upload holds across its requests, so the insert thread polls
 * for it and keeps emptying the ring. At destruction the insert thread folds what is left and
 * closes the open rows before it is joined.
 */
#include "online/ReportHandler.h"

#include "online/AutoLoginManager.h"
#include "online/PrivateFiles.h"
#include "online/VarnettaSession.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr int insertAttempts = 100;
constexpr int uploadAttempts = 1000;
constexpr int pauseMs = 5;
// A store held by another process is tried again after this many idle sleeps.
constexpr int storeRetrySleeps = 10;
// How long a folding pass waits for the upload thread between looks at the ring.
constexpr auto mutexPollInterval = std::chrono::milliseconds(2);

// The microseconds of a sample count at a rate, cut toward zero; 0 at a rate of 0.
std::int32_t microsecondsOf(std::uint32_t samples, std::uint32_t rate)
{
    if (rate == 0)
        return 0;
    // Worked out in double, since samples times a million overflows 32 bits: 512 samples at 48000
    // Hz give 10666. A larger result is held at the unsigned 32-bit maximum. The signed return
    // type carries that unsigned value, so readers cast it back before comparing.
    const double usec = std::trunc(static_cast<double>(samples) * 1000000.0 / static_cast<double>(rate));
    const double limit = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(usec < limit ? usec : limit));
}

std::uint32_t firstInstanceId()
{
    std::random_device device;
    std::mt19937 generator(device());
    // The random start makes it unlikely that two runs begin at the same number; within one
    // handler the counter keeps the numbers apart.
    return std::uniform_int_distribution<std::uint32_t>(100, 999999)(generator);
}
} // namespace

// Gives make_shared a constructor it can call, and adds no state of its own.
struct ReportHandler::MakeSharedEnabler : ReportHandler
{
    explicit MakeSharedEnabler(std::shared_ptr<AutoLoginManager> keeper) : ReportHandler(std::move(keeper)) {}
};

// One handler serves the process while a share of it lives. If it already exists, the keeper
// passed in is released unused and the handler goes on with its first one.
std::shared_ptr<ReportHandler> ReportHandler::create(std::shared_ptr<AutoLoginManager> keeper)
{
    static std::mutex creationLock;
    static std::weak_ptr<ReportHandler> shared;
    const std::lock_guard<std::mutex> guard(creationLock);
    if (std::shared_ptr<ReportHandler> handler = shared.lock())
        return handler;
    std::shared_ptr<ReportHandler> handler = std::make_shared<MakeSharedEnabler>(std::move(keeper));
    shared = handler;
    return handler;
}

// The settings are copied, so a later OnlineSettings::set does not reach a running handler. The
// keeper must not be null, and the class must declare it before databasePath, which is read
// through it.
ReportHandler::ReportHandler(std::shared_ptr<AutoLoginManager> sessionKeeper)
    : settings(OnlineSettings::get()), keeper(std::move(sessionKeeper)),
      databasePath(keeper->getClient().getConfiguration().databaseFile.getFullPathName().toStdString()),
      nextInstanceId(firstInstanceId())
{
    // Set before the threads that use them start. The first upload therefore comes no sooner than
    // one full uploadInterval from now.
    lastPeriodicWrite = lastUpload = lastUploadAttempt = settings.steadyClock();
    insertThread = std::thread([this] { threadFuncInsertLocal(); });
    try
    {
        uploadThread = std::thread([this] { threadFuncUpload(); });
    }
    catch (...)
    {
        // The first thread is already running and has to be joined before the exception leaves,
        // because destroying a joinable std::thread ends the process.
        stopFlag = true;
        stopSignal.notify_all();
        insertThread.join();
        throw;
    }
}

ReportHandler::~ReportHandler()
{
    {
        // Set under stopLock, so a thread that has tested the flag but is not yet asleep cannot
        // miss the notification.
        const std::lock_guard<std::mutex> guard(stopLock);
        stopFlag = true;
    }
    stopSignal.notify_all();
    // An upload in flight ends now; its rows stay for a later upload.
    cancellation.cancel();
    // Joined after the cancel, since the insert thread's last pass waits for databaseMutex, which
    // the upload thread holds through its requests.
    insertThread.join();
    uploadThread.join();
}

bool ReportHandler::report(const PluginProcReport& record)
{
    if (queue.push(record))
        return true;
    // Relaxed order is enough, as this count guards no other data.
    droppedRecords.fetch_add(1, std::memory_order_relaxed);
    return false;
}

std::uint32_t ReportHandler::getNextPluginInstanceId()
{
    return nextInstanceId.fetch_add(1);
}

// Waits for databaseMutex, so a call during an upload can block until its requests end.
std::uint64_t ReportHandler::getRecordsFoldedFor(std::uint32_t instanceId) const
{
    const std::lock_guard<std::mutex> guard(databaseMutex);
    const auto found = foldedRecords.find(instanceId);
    return found != foldedRecords.end() ? found->second : 0;
}

// Returns a copy, which later folding does not change. There is none between the closing of a row
// past its limit and the instance's next record.
std::optional<ReportEntry> ReportHandler::getOpenRow(std::uint32_t instanceId) const
{
    const std::lock_guard<std::mutex> guard(databaseMutex);
    const auto found = openRows.find(instanceId);
    return found != openRows.end() ? std::optional<ReportEntry>(found->second) : std::nullopt;
}

void ReportHandler::sleepUnlessStopped(std::chrono::steady_clock::duration duration)
{
    std::unique_lock<std::mutex> waiting(stopLock);
    // The condition returns at once if the stop came before the wait, and sends a spurious wake-up
    // back to sleep.
    stopSignal.wait_for(waiting, duration, [this] { return stopFlag.load(); });
}

// Runs on the insert thread alone, as the ring has one consumer and the backlog has no lock. It
// keeps popping when the backlog is full: the newest records are then counted as dropped and the
// older ones kept.
void ReportHandler::drainQueue()
{
    PluginProcReport record;
    while (queue.pop(record))
    {
        if (static_cast<int>(backlog.size()) < settings.backlogCapacity)
            backlog.push_back(record);
        else
            droppedRecords.fetch_add(1, std::memory_order_relaxed);
    }
}

// False means busy, try again. True covers both an open store and one given up, where storage
// stays null and foldBacklog counts the records as dropped.
bool ReportHandler::openStore()
{
    ReportStorage::Options options;
    options.passphrase = settings.databasePassphrase;
    options.busyTimeoutMs = settings.databaseBusyTimeoutMs;
    // While another process holds the file, records keep moving out of the ring. Only the insert
    // thread may take them: the ring has one consumer.
    options.whileBusy = [this]
    {
        if (std::this_thread::get_id() == insertThreadId)
            drainQueue();
    };
    try
    {
        const juce::File folder = juce::File(juce::String::fromUTF8(databasePath.c_str())).getParentDirectory();
        if (!PrivateFiles::createOwnerOnlyFolders(folder.getFullPathName().toStdString()))
            throw std::runtime_error("no folder for the usage database");
        // Opened before the mutex is taken, because opening may wait long for another process; the
        // lock covers just the handover to the other threads.
        auto opened = std::make_unique<ReportStorage>(databasePath, options);
        const std::lock_guard<std::mutex> guard(databaseMutex);
        storage = std::move(opened);
        storeState = StoreState::open;
        return true;
    }
    catch (const std::system_error& error)
    {
        if (ReportStorage::isBusy(error.code()))
            return false; // held by another process: tried again later
    }
    catch (...)
    {
    }
    storeState = StoreState::unavailable;
    return true;
}

void ReportHandler::threadFuncInsertLocal()
{
    // Set before the store opens, because the busy callback compares against it to decide whether
    // it may drain the ring.
    insertThreadId = std::this_thread::get_id();
    try
    {
        // Opening, synchronisation and repair happen here; records wait in the backlog meanwhile.
        while (!openStore() && !stopFlag.load())
        {
            drainQueue();
            sleepUnlessStopped(settings.idleSleep * storeRetrySleeps);
        }
        while (!stopFlag.load())
        {
            drainQueue();
            if (!foldBacklog(false))
                sleepUnlessStopped(settings.idleSleep);
        }
        // Takes in what was pushed before the stop. The passes that follow wait for the mutex and
        // repeat until the backlog is empty, so the rows are closed with their full totals.
        drainQueue();
        while (foldBacklog(true))
            drainQueue();
        closeOpenRows();
    }
    catch (...)
    {
        // Never ends the process; what was not stored is lost.
    }
}

// True means there was something to handle, so the caller goes round again without sleeping. That
// includes giving up the wait because of a stop; the backlog then stays for the final passes.
bool ReportHandler::foldBacklog(bool wait)
{
    if (backlog.empty())
        return false;
    std::unique_lock<std::mutex> lock(databaseMutex, std::defer_lock);
    if (wait)
        lock.lock();
    else
        // The upload thread may hold the mutex across its requests: keep emptying the ring.
        while (!lock.try_lock())
        {
            drainQueue();
            if (stopFlag.load())
                return true;
            std::this_thread::sleep_for(mutexPollInterval);
        }
    if (storage == nullptr)
    {
        // Clearing the backlog also lets the final loop of the insert thread come to its end.
        droppedRecords.fetch_add(backlog.size(), std::memory_order_relaxed);
        backlog.clear();
        return true;
    }
    // What waits now; what arrives meanwhile comes in the next pass, so the upload thread gets
    // its turn.
    for (std::size_t n = backlog.size(); n > 0 && !backlog.empty(); --n)
    {
        // Taken out before folding, so a record that fails is counted once and not tried again in
        // the next pass.
        const PluginProcReport record = backlog.front();
        backlog.pop_front();
        try
        {
            tryProcessSingleEntry(record, settings.steadyClock());
        }
        catch (...)
        {
            droppedRecords.fetch_add(1, std::memory_order_relaxed);
        }
    }
    return true;
}

ReportEntry ReportHandler::rowFrom(const PluginProcReport& record) const
{
    ReportEntry row;
    row.mUserEmail = std::string(record.mUserEmail.view());
    row.mPackName = std::string(record.mPackName.view());
    row.mSamplerate = record.mSamplerate;
    row.mPluginInstanceId = record.mPluginInstanceId;
    row.mTotalNumSamples = record.mTotalNumSamples;
    row.mTotalUsec = microsecondsOf(static_cast<std::uint32_t>(record.mTotalNumSamples),
                                    static_cast<std::uint32_t>(record.mSamplerate));
    row.mInitialTstamp = row.mLastCallTstamp = record.mTstamp;
    row.mEntryState = ReportEntry::open;
    return row;
}

// The caller holds databaseMutex and has checked storage. An instance without an open row gets
// one; a record with the same e-mail, pack and sample rate is added to the row; a change in one of
// these closes the row and starts another.
bool ReportHandler::tryProcessSingleEntry(const PluginProcReport& record, std::chrono::steady_clock::time_point now)
{
    const auto instance = static_cast<std::uint32_t>(record.mPluginInstanceId);
    const auto insert = [this](ReportEntry& row, const char* step)
    {
        runWithRetriesAndExceptionHandling([&] { row.mPrimaryId = storage->insertEntry(row); }, insertAttempts, pauseMs,
                                           step);
    };
    const auto update = [this](const ReportEntry& row, const char* step)
    { runWithRetriesAndExceptionHandling([&] { storage->updateEntry(row); }, insertAttempts, pauseMs, step); };

    // A row leaves the map before a write that closes it: should the write fail for good, it
    // stays open in the table (never sent), as after a crash, and the instance starts afresh.
    auto found = openRows.find(instance);
    if (found == openRows.end())
    {
        // The row enters the map after the insert has given it its id, so a failed insert leaves
        // no open row that the table does not know.
        ReportEntry row = rowFrom(record);
        insert(row, "tryProcessSingleEntry-insert2");
        found = openRows.emplace(instance, std::move(row)).first;
    }
    else if (found->second.mUserEmail == record.mUserEmail.view() &&
             found->second.mPackName == record.mPackName.view() && found->second.mSamplerate == record.mSamplerate)
    {
        ReportEntry& row = found->second;
        // Added as unsigned numbers, because the fields hold unsigned totals and signed overflow
        // would be undefined.
        const std::uint32_t samples =
            static_cast<std::uint32_t>(row.mTotalNumSamples) + static_cast<std::uint32_t>(record.mTotalNumSamples);
        row.mTotalNumSamples = static_cast<std::int32_t>(samples);
        // Computed from the total and not summed per block, so cut fractions do not pile up: two
        // blocks of 512 at 48000 Hz give 21333, where 10666 twice would give 21332.
        row.mTotalUsec = microsecondsOf(samples, static_cast<std::uint32_t>(row.mSamplerate));
        row.mLastCallTstamp = record.mTstamp;
        // One timer serves the open rows together: the record that finds it expired writes its own
        // row, and the others wait for a later turn or their closing. Until then their newest
        // totals exist in memory alone.
        if (now - lastPeriodicWrite >= settings.periodicWrite)
        {
            update(row, "tryProcessSingleEntry-update1");
            // The clock is read again, since the write may have spent time in retries after now
            // was taken.
            lastPeriodicWrite = settings.steadyClock();
        }
    }
    else
    {
        ReportEntry closed = std::move(found->second);
        openRows.erase(found);
        closed.mEntryState = ReportEntry::closed;
        update(closed, "tryProcessSingleEntry-update2");
        ReportEntry row = rowFrom(record);
        insert(row, "tryProcessSingleEntry-insert1");
        found = openRows.emplace(instance, std::move(row)).first;
    }

    // Runs after each of the three cases, so found must point at the live row on every path above,
    // and even a first record can close its row. A limit of 1500000000 microseconds is 25 minutes
    // of audio; the next record starts a new row.
    if (static_cast<std::uint32_t>(found->second.mTotalUsec) > settings.rowLimitUsec)
    {
        ReportEntry closed = std::move(found->second);
        openRows.erase(found);
        closed.mEntryState = ReportEntry::closed;
        update(closed, "tryProcessSingleEntry-update3");
    }
    ++foldedRecords[instance];
    return true;
}

// Runs on the insert thread after its last fold. The mutex is taken row by row, and a row whose
// write fails is passed over so that the rest are still closed.
void ReportHandler::closeOpenRows()
{
    for (auto& entry : openRows)
    {
        ReportEntry& row = entry.second;
        const std::lock_guard<std::mutex> guard(databaseMutex);
        if (storage == nullptr || row.mEntryState != ReportEntry::open)
            continue;
        row.mEntryState = ReportEntry::closed;
        try
        {
            runWithRetriesAndExceptionHandling([&] { storage->updateEntry(row); }, insertAttempts, pauseMs,
                                               "threadFuncInsertLocal-update");
        }
        catch (...)
        {
        }
    }
}

void ReportHandler::threadFuncUpload()
{
    while (!stopFlag.load())
    {
        try
        {
            uploadPass();
        }
        catch (...)
        {
            // The pass unlocked the mutex and closed its transaction on the way out.
            sleepUnlessStopped(settings.idleSleep);
        }
    }
}

void ReportHandler::uploadPass()
{
    uploadPasses.fetch_add(1);
    const std::string email = VarnettaSession::getInstance().getSessionUserEmail();
    const auto now = settings.steadyClock();
    // Tested before the mutex is taken, so that idle passes do not hold up the insert thread.
    if (now - lastUpload < settings.uploadInterval || now - lastUploadAttempt < settings.uploadAttemptInterval ||
        email.empty())
    {
        sleepUnlessStopped(settings.idleSleep);
        return;
    }
    // Moves with each look, while lastUpload moves when rows are about to be sent. With the
    // default settings, too few rows mean another look after 15 seconds instead of 360.
    lastUploadAttempt = now;
    std::unique_lock<std::mutex> lock(databaseMutex);
    if (storage == nullptr)
    {
        // Released before the sleep, so that the insert thread can fold meanwhile.
        lock.unlock();
        sleepUnlessStopped(settings.idleSleep);
        return;
    }
    uploadLooks.fetch_add(1);

    int count = 0;
    // This first count needs no transaction, which spares other processes the exclusive lock when
    // there are too few rows.
    runWithRetriesAndExceptionHandling([&] { count = storage->countClosedEntries(email); }, uploadAttempts, pauseMs,
                                       "threadFuncUpload-count");
    if (count < settings.minRows)
    {
        lock.unlock();
        sleepUnlessStopped(settings.idleSleep);
        return;
    }
    // Held from the second count to the removal, so that two processes do not send the same rows.
    runWithRetriesAndExceptionHandling([&] { storage->beginExclusiveTransaction(); }, uploadAttempts, pauseMs,
                                       "threadFuncUpload-begin_exclusive_transaction");
    try
    {
        // Counted again, because another process may have sent and removed rows between the first
        // count and the lock.
        if (storage->countClosedEntries(email) >= settings.minRows)
        {
            keeper->ensureLoggedIn(false, &cancellation);
            // Rows go up only under a session of their own account.
            if (VarnettaSession::getInstance().getSessionUserEmail() == email)
            {
                const std::vector<ReportEntry> rows = storage->getClosedEntries(email, settings.maxRows);
                std::vector<UsageUploadItem> items;
                for (const ReportEntry& row : rows)
                    items.push_back({juce::String::fromUTF8(row.mPackName.c_str()), row.mTotalUsec, row.mInitialTstamp,
                                     row.mLastCallTstamp});
                // Set before the request, so that a failed upload also waits a full uploadInterval
                // before the next.
                lastUpload = settings.steadyClock();
                // Rows are removed once the service has accepted them; after a failure they stay
                // closed in the table for a later batch.
                if (keeper->getClient().uploadUsageReports(items, nullptr, &cancellation).wasOk())
                    for (const ReportEntry& row : rows)
                        storage->removeEntry(row.mPrimaryId);
            }
        }
        // Reached with nothing sent as well, because the transaction has to end for other
        // processes to get at the database.
        storage->commit();
    }
    catch (...)
    {
        // The transaction must end while the mutex is still held, or the insert thread's next
        // writes would fall inside it.
        storage->closeTransactionIfOpen();
        throw;
    }
}
