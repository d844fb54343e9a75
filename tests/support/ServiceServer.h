#pragma once

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A real web server of ours on 127.0.0.1 for the online tests (tests/support/service_server.py,
// spawned and stopped by its pid), on a port the kernel picks. It answers each path as the test
// scripts it and records every request. With TLS it presents a self-signed certificate made by
// openssl for the occasion. Making one clears the proxy variables, so requests go straight to it.
class ServiceServer
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Answer
    {
        int status = 200;
        Headers headers;
        std::string body;
        // Held back for this long, or until the client closes the connection.
        double stallSeconds = 0.0;
    };

    struct Request
    {
        std::string method, path, body;
        Headers headers;
        bool answered = false;
        bool closedBeforeAnswer = false;

        // The first header of that name, any case; empty when there is none.
        std::string header(const std::string& name) const;
        int countHeaders(const std::string& name) const;
    };

    struct Records
    {
        std::vector<Request> requests;
        std::vector<std::string> failedHandshakes;
        bool complete = false; // every count waited for was reached
    };

    explicit ServiceServer(bool tls = false);
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    int port() const { return listeningPort; }
    // "http://127.0.0.1:<port>" (https with TLS).
    std::string baseUrl() const;

    // Answers for the path, in turn; the last one keeps answering.
    void script(const std::string& path, const std::vector<Answer>& answers);
    // Waits (at most 30 s) until the counts are reached, then gives what the server saw.
    Records records(int requests = 0, int closedBeforeAnswer = 0, int failedHandshakes = 0);

private:
    std::string command(const std::string& json);

    std::filesystem::path folder;
    std::unique_ptr<ChildProcess> process;
    int listeningPort = 0;
    bool tls;
};

// A port on 127.0.0.1 that refuses every connection while the object lives: bound, so nothing
// else gets it, but not listening.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return number; }

private:
    int fd = -1;
    int number = 0;
};
