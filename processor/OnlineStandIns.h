#pragma once

#include "core/String.h"

#include <atomic>
#include <memory>

// Stand-ins for the online objects the processor holds until the online services exist: a report
// sink that counts what it is handed and drops it, and an account with nobody signed in.
namespace StandIn
{

class ReportHandler
{
public:
    // The process-wide sink; every processor holds a shared reference to it.
    static std::shared_ptr<ReportHandler> getShared();

    int getNextPluginInstanceId() { return nextInstanceId.fetch_add(1) + 1; }
    // Counted and dropped.
    void report(const Pyrane::String&) { ++reports; }
    int getNumReports() const { return reports.load(); }

private:
    std::atomic<int> nextInstanceId{0};
    std::atomic<int> reports{0};
};

// The signed-in account of the tone-sharing service: nobody, always.
class Account
{
public:
    bool isSignedIn() const { return false; }
    Pyrane::String getEmail() const { return {}; }
    Pyrane::String getToken() const { return {}; }
};

// What the processor keeps of the tone-sharing manager: the account and the report sink.
class VarnettaManager
{
public:
    VarnettaManager() : reportHandler(ReportHandler::getShared()) {}

    const std::shared_ptr<ReportHandler>& getReportHandler() const { return reportHandler; }
    const Account& getAccount() const { return account; }

private:
    std::shared_ptr<ReportHandler> reportHandler;
    Account account;
};

} // namespace StandIn
