#include "processor/OnlineStandIns.h"

#include <mutex>

namespace StandIn
{

std::shared_ptr<ReportHandler> ReportHandler::getShared()
{
    // Lives while a processor holds it; the next processor after the last one makes a new one.
    static std::mutex lock;
    static std::weak_ptr<ReportHandler> shared;
    const std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<ReportHandler> handler = shared.lock();
    if (handler == nullptr)
    {
        handler = std::make_shared<ReportHandler>();
        shared = handler;
    }
    return handler;
}

} // namespace StandIn
