/*
 * Runs a Python HTTP or HTTPS server as a child process on the loopback address and steers it with
 * JSON, one line per command and one per reply. The constructor waits for a greeting that carries
 * the port, and baseUrl builds the address from it. script then sets the answers for a path, and
 * records fetches what the server saw and turns it into Request objects. RefusingPort stands apart
 * from the server: it holds a port on which connections are refused.
 */
#include "tests/support/ServiceServer.h"

#include <juce_core/juce_core.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
juce::String jsonText(const std::string& text)
{
    // Yields a quoted JSON string with line breaks escaped, so a body of several lines still fits
    // in a one-line command.
    return juce::JSON::toString(juce::var(juce::String::fromUTF8(text.c_str())));
}

std::string text(const juce::var& value)
{
    return value.toString().toStdString();
}
} // namespace

std::string ServiceServer::Request::header(const std::string& name) const
{
    // The first match wins, ignoring case. An absent header and one with an empty value both give
    // an empty string; countHeaders tells them apart.
    for (const auto& [key, value] : headers)
        if (juce::String(key).equalsIgnoreCase(juce::String(name)))
            return value;
    return {};
}

int ServiceServer::Request::countHeaders(const std::string& name) const
{
    int count = 0;
    for (const auto& entry : headers)
        if (juce::String(entry.first).equalsIgnoreCase(juce::String(name)))
            ++count;
    return count;
}

ServiceServer::ServiceServer(bool useTls) : tls(useTls)
{
    // A client in this process that honours these variables would otherwise send its loopback
    // requests to a proxy. They stay unset after the server is gone.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(name);

    std::vector<std::string> arguments = {"python3", PYRANE_SERVICE_SERVER_SCRIPT};
    if (tls)
    {
        // The random suffix keeps the folders of test programs running side by side apart. Without
        // TLS the folder stays empty, which the destructor checks.
        std::random_device device;
        folder = std::filesystem::temp_directory_path() / ("pyrane-tls-" + std::to_string(device()));
        std::filesystem::create_directories(folder);
        const std::string key = (folder / "key.pem").string(), certificate = (folder / "certificate.pem").string();
        if (ChildProcess::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-keyout", key, "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1",
                               "-addext", "subjectAltName=IP:127.0.0.1"}) != 0)
            throw std::runtime_error("openssl could not make a certificate");
        arguments.push_back(certificate);
        arguments.push_back(key);
    }
    process = std::make_unique<ChildProcess>(arguments);
    // Blocks until the server prints its first line, and throws if its output ends before that. A
    // greeting that is not JSON or has no port reads as 0 and is rejected below.
    const juce::var greeting = juce::JSON::parse(juce::String::fromUTF8(process->readLine().c_str()));
    listeningPort = static_cast<int>(greeting.getProperty("port", 0));
    if (listeningPort <= 0)
        throw std::runtime_error("the server did not start");
}

ServiceServer::~ServiceServer()
{
    // Ends the server before its key and certificate are deleted.
    process.reset();
    if (!folder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::string ServiceServer::baseUrl() const
{
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(listeningPort);
}

std::string ServiceServer::command(const std::string& json)
{
    // Replies are matched to commands by order alone, so json must not contain a line break: a
    // second line could bring a second reply, which the next command would take for its own.
    process->writeLine(json);
    return process->readLine();
}

void ServiceServer::script(const std::string& path, const std::vector<Answer>& answers)
{
    // For path "/a" and one answer with status 200 and body "ok", the text begins {"script": "/a",
    // "answers": [{"status": 200, "body": "ok".
    juce::String json = "{\"script\": " + jsonText(path) + ", \"answers\": [";
    for (std::size_t i = 0; i < answers.size(); ++i)
    {
        const Answer& answer = answers[i];
        json << (i > 0 ? ", " : "") << "{\"status\": " << answer.status << ", \"body\": " << jsonText(answer.body)
             << ", \"stall\": " << answer.stallSeconds << ", \"headers\": [";
        for (std::size_t h = 0; h < answer.headers.size(); ++h)
            json << (h > 0 ? ", " : "") << "[" << jsonText(answer.headers[h].first) << ", "
                 << jsonText(answer.headers[h].second) << "]";
        json << "]}";
    }
    json << "]}";
    // The reply is not used, but command has to read it or the next call would receive it.
    command(json.toStdString());
}

ServiceServer::Records ServiceServer::records(int requests, int closedBeforeAnswer, int failedHandshakes)
{
    // The three numbers and a timeout of 30 go to the server with the query; its verdict comes
    // back as "complete".
    const juce::String json = "{\"records\": true, \"requests\": " + juce::String(requests) +
                              ", \"closed\": " + juce::String(closedBeforeAnswer) +
                              ", \"failed\": " + juce::String(failedHandshakes) + ", \"timeout\": 30}";
    const juce::var reply = juce::JSON::parse(juce::String::fromUTF8(command(json.toStdString()).c_str()));
    Records records;
    records.complete = static_cast<bool>(reply.getProperty("complete", false));
    // getArray gives null when the property is missing or not an array, which leaves the list
    // empty.
    if (const juce::Array<juce::var>* list = reply.getProperty("requests", juce::var()).getArray())
        for (const juce::var& entry : *list)
        {
            Request request;
            request.method = text(entry.getProperty("method", {}));
            request.path = text(entry.getProperty("path", {}));
            request.body = text(entry.getProperty("body", {}));
            request.answered = static_cast<bool>(entry.getProperty("answered", false));
            request.closedBeforeAnswer = static_cast<bool>(entry.getProperty("closed_before_answer", false));
            // Headers are kept as pairs in the order received, repeats included, so that
            // countHeaders can find duplicates.
            if (const juce::Array<juce::var>* headers = entry.getProperty("headers", juce::var()).getArray())
                for (const juce::var& header : *headers)
                    request.headers.emplace_back(text(header[0]), text(header[1]));
            records.requests.push_back(std::move(request));
        }
    if (const juce::Array<juce::var>* list = reply.getProperty("failed", juce::var()).getArray())
        for (const juce::var& entry : *list)
            records.failedHandshakes.push_back(text(entry));
    return records;
}

// The socket is bound but never listens, so connecting to it is refused, while holding it open
// keeps the port from being given to another program.
RefusingPort::RefusingPort() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in address is still 0 here, so bind lets the system choose a free one and
    // getsockname writes that choice back into address.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no port to refuse on");
    // The port arrives in network byte order: 8080 (0x1F90) would read as 36895 (0x901F) on a
    // little-endian machine without ntohs.
    number = ntohs(address.sin_port);
}

// Once the socket is closed the system may give the port to another program, so the object must
// outlive the connection attempts that should be refused.
RefusingPort::~RefusingPort()
{
    ::close(fd);
}
