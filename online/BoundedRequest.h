#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <juce_core/juce_core.h>

class BoundedRequest;

// Lets another thread stop the requests of one owner: cancelling ends the request in flight at
// once and makes every later request fail without connecting. Cancelling cannot be undone.
class RequestCancellation
{
public:
    void cancel();
    bool isCancelled() const;

private:
    friend class BoundedRequest;
    // False when already cancelled.
    bool attach(BoundedRequest* request);
    void detach(BoundedRequest* request);

    mutable std::mutex lock;
    BoundedRequest* inFlight = nullptr;
    bool cancelled = false;
};

// One HTTP exchange through JUCE's web stream (libcurl), bounded as JUCE alone does not bound it:
// a deadline for the whole exchange, a cap on the answer's size, and cancellation from another
// thread. Redirects are not followed, so a bearer token never travels to another address.
class BoundedRequest
{
public:
    struct Limits
    {
        int connectionTimeoutMs = 10000;
        int deadlineMs = 10000;
        std::int64_t maxAnswerBytes = 1 << 20;
    };

    struct Answer
    {
        // False when no whole answer arrived: no connection, refused, cut off, too slow,
        // cancelled or too large.
        bool complete = false;
        int statusCode = 0;
        juce::StringPairArray headers;
        std::string body;
    };

    // usePost: send the address's parameters (and post data) in the body.
    static Answer run(const juce::URL& address, bool usePost, const juce::String& extraHeaders, const Limits& limits,
                      RequestCancellation* cancellation);

private:
    friend class RequestCancellation;
    explicit BoundedRequest(juce::WebInputStream& stream) : stream(stream) {}
    // Any thread; the stream's own lock makes this safe while its owner reads.
    void stop();

    juce::WebInputStream& stream;
    std::mutex lock;
    bool stopped = false;
};
