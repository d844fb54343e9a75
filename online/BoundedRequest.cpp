/*
 * Runs one web request on the calling thread within a deadline, a size limit and an optional
 * cancellation. A watchdog thread enforces the deadline, and a RequestCancellation points at the
 * running request between attach and detach. Both end it through stop, which marks the request and
 * cancels its stream. run reports the answer as complete only if none of these bounds was hit.
 */
#include "online/BoundedRequest.h"

#include <condition_variable>
#include <thread>

// Cancellation is permanent: later attach calls are refused. The lock is held across stop, so
// detach waits and the request, which lives on run's stack, outlasts the call.
void RequestCancellation::cancel()
{
    const std::lock_guard<std::mutex> guard(lock);
    cancelled = true;
    if (inFlight != nullptr)
        inFlight->stop();
}

bool RequestCancellation::isCancelled() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return cancelled;
}

// Test and registration share one lock, so a cancel comes either before and is seen here, or after
// and reaches the request.
bool RequestCancellation::attach(BoundedRequest* request)
{
    const std::lock_guard<std::mutex> guard(lock);
    if (cancelled)
        return false;
    inFlight = request;
    return true;
}

void RequestCancellation::detach(BoundedRequest* request)
{
    const std::lock_guard<std::mutex> guard(lock);
    // The comparison leaves the slot alone if another request has taken it.
    if (inFlight == request)
        inFlight = nullptr;
}

void BoundedRequest::stop()
{
    const std::lock_guard<std::mutex> guard(lock);
    // Lets run tell a body that was cut off from one that ended normally.
    stopped = true;
    stream.cancel();
}

BoundedRequest::Answer BoundedRequest::run(const juce::URL& address, bool usePost, const juce::String& extraHeaders,
                                           const Limits& limits, RequestCancellation* cancellation)
{
    Answer answer;
    juce::WebInputStream stream(address, usePost);
    if (extraHeaders.isNotEmpty())
        stream.withExtraHeaders(extraHeaders);
    stream.withConnectionTimeout(limits.connectionTimeoutMs);
    // A redirect comes back as the answer with its own status, and the extra headers go to no
    // other address.
    stream.withNumRedirectsToFollow(0);

    BoundedRequest request(stream);
    if (cancellation != nullptr && !cancellation->attach(&request))
        return answer;

    // The watchdog stops the exchange when the deadline passes first.
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    std::thread watchdog;
    try
    {
        watchdog = std::thread(
            [&]
            {
                std::unique_lock<std::mutex> waiting(doneLock);
                // The predicate covers a request that finished before the wait began, as well as
                // spurious wake-ups.
                if (!doneSignal.wait_for(waiting, std::chrono::milliseconds(limits.deadlineMs), [&] { return done; }))
                    request.stop();
            });
    }
    catch (const std::system_error&)
    {
        if (cancellation != nullptr)
            cancellation->detach(&request);
        return answer; // no thread to bound it: the request does not go out
    }

    bool tooLarge = false;
    const bool connected = stream.connect(nullptr);
    if (connected)
    {
        answer.statusCode = stream.getStatusCode();
        answer.headers = stream.getResponseHeaders();
        char buffer[8192];
        for (;;)
        {
            const int n = stream.read(buffer, static_cast<int>(sizeof(buffer)));
            if (n <= 0)
                break;
            // Tested before appending, so the body never exceeds the limit. With a limit of 10000,
            // reads of 8192 and 1808 bytes fit; one byte more ends the exchange.
            if (static_cast<std::int64_t>(answer.body.size()) + n > limits.maxAnswerBytes)
            {
                tooLarge = true;
                break;
            }
            answer.body.append(buffer, static_cast<std::size_t>(n));
        }
    }

    {
        // Setting done under the lock keeps the signal from falling between the watchdog's test
        // and its sleep.
        const std::lock_guard<std::mutex> guard(doneLock);
        done = true;
    }
    doneSignal.notify_all();
    // The watchdog refers to locals of this function, so it must end before they do.
    watchdog.join();
    if (cancellation != nullptr)
        cancellation->detach(&request);

    // Nobody can stop the stream any more: its error state may be read now.
    bool wasStopped;
    {
        const std::lock_guard<std::mutex> guard(request.lock);
        wasStopped = request.stopped;
    }
    // An HTTP error such as 404 still counts as complete; judging the status is left to the
    // caller.
    answer.complete = connected && !tooLarge && !wasStopped && answer.statusCode > 0 && !stream.isError();
    if (!answer.complete)
    {
        // A partial body is never handed out, though statusCode keeps what was received.
        answer.body.clear();
        answer.headers.clear();
    }
    return answer;
}
