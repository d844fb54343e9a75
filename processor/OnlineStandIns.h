#pragma once

#include "processor/PluginProcReport.h"

#include <atomic>
#include <memory>

// Stand-in for the usage-report handler the processor holds until the usage store exists: a
// report sink that queues what it is handed for a store that does not run yet.
namespace StandIn
{

class ReportHandler
{
public:
    // The process-wide sink; every processor holds a shared reference to it.
    static std::shared_ptr<ReportHandler> getShared();

    int getNextPluginInstanceId() { return nextInstanceId.fetch_add(1) + 1; }
    static constexpr int queueCapacity = 1024;

    // Any thread, the audio thread among them: a copy into the bounded queue, no lock, no
    // allocation. False when the queue is full; the record is then lost.
    bool report(const PluginProcReport& record)
    {
        if (!queue.push(record))
            return false;
        reports.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    // Records taken into the queue so far.
    int getNumReports() const { return reports.load(); }
    // The store's side: the oldest waiting record. One consumer at a time.
    bool takeReport(PluginProcReport& record) { return queue.pop(record); }

private:
    std::atomic<int> nextInstanceId{0};
    std::atomic<int> reports{0};
    PluginProcReportQueue queue{queueCapacity};
};

} // namespace StandIn
