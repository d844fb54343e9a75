#pragma once

#include "online/PluginProcReport.h"

#include <cstdint>
#include <memory>

// The sink of usage records as a processor sees it.
class IPluginProcReportHandler
{
public:
    virtual ~IPluginProcReportHandler() = default;

    // Any thread, the audio thread among them: never allocates, locks or waits. False when the
    // record could not be taken; it is then lost (and counted).
    virtual bool report(const PluginProcReport& record) = 0;
    // A number no other processor of this handler has.
    virtual std::uint32_t getNextPluginInstanceId() = 0;
};

// A processor's share of the process's usage sink; releasing the last share stops the sink.
class PluginProcessorReporter
{
public:
    PluginProcessorReporter() = default;
    explicit PluginProcessorReporter(std::shared_ptr<IPluginProcReportHandler> sink) : handler(std::move(sink)) {}

    bool report(const PluginProcReport& record) { return handler != nullptr && handler->report(record); }
    IPluginProcReportHandler* get() const { return handler.get(); }

private:
    std::shared_ptr<IPluginProcReportHandler> handler;
};
