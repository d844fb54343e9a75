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

extern char** environ;

namespace
{
pid_t spawn(const std::vector<std::string>& arguments, int stdinFd, int stdoutFd, int stderrFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return status;
}

juce::String jsonText(const std::string& text)
{
    return juce::JSON::toString(juce::var(juce::String::fromUTF8(text.c_str())));
}

std::string text(const juce::var& value)
{
    return value.toString().toStdString();
}
} // namespace

std::string ServiceServer::Request::header(const std::string& name) const
{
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
    // A write to a server that has died must fail, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        unsetenv(name);

    std::vector<std::string> arguments = {"python3", PYRANE_SERVICE_SERVER_SCRIPT};
    if (tls)
    {
        std::random_device device;
        folder = std::filesystem::temp_directory_path() / ("pyrane-tls-" + std::to_string(device()));
        std::filesystem::create_directories(folder);
        const std::string key = (folder / "key.pem").string(), certificate = (folder / "certificate.pem").string();
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t openssl = spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", certificate,
                                     "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                                    -1, quiet, quiet);
        ::close(quiet);
        const int status = waitFor(openssl);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("openssl could not make a certificate");
        arguments.push_back(certificate);
        arguments.push_back(key);
    }

    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the server");
    pid = spawn(arguments, input[0], output[1]);
    ::close(input[0]);
    ::close(output[1]);
    toServer = input[1];
    fromServer = output[0];
    const juce::var greeting = juce::JSON::parse(juce::String::fromUTF8(command("").c_str()));
    listeningPort = static_cast<int>(greeting.getProperty("port", 0));
    if (listeningPort <= 0)
        throw std::runtime_error("the server did not start");
}

ServiceServer::~ServiceServer()
{
    // Its input closed, the server ends; one that does not within a few seconds is killed.
    ::close(toServer);
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i)
    {
        int status = 0;
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended)
    {
        ::kill(pid, SIGKILL);
        waitFor(pid);
    }
    ::close(fromServer);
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
    if (!json.empty())
    {
        const std::string line = json + "\n";
        if (::write(toServer, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            throw std::runtime_error("the server does not listen");
    }
    for (;;)
    {
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos)
        {
            std::string reply = pending.substr(0, end);
            pending.erase(0, end + 1);
            return reply;
        }
        char buffer[65536];
        const ssize_t n = ::read(fromServer, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the server ended");
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

void ServiceServer::script(const std::string& path, const std::vector<Answer>& answers)
{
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
    command(json.toStdString());
}

ServiceServer::Records ServiceServer::records(int requests, int closedBeforeAnswer, int failedHandshakes)
{
    const juce::String json = "{\"records\": true, \"requests\": " + juce::String(requests) +
                              ", \"closed\": " + juce::String(closedBeforeAnswer) +
                              ", \"failed\": " + juce::String(failedHandshakes) + ", \"timeout\": 30}";
    const juce::var reply = juce::JSON::parse(juce::String::fromUTF8(command(json.toStdString()).c_str()));
    Records records;
    records.complete = static_cast<bool>(reply.getProperty("complete", false));
    if (const juce::Array<juce::var>* list = reply.getProperty("requests", juce::var()).getArray())
        for (const juce::var& entry : *list)
        {
            Request request;
            request.method = text(entry.getProperty("method", {}));
            request.path = text(entry.getProperty("path", {}));
            request.body = text(entry.getProperty("body", {}));
            request.answered = static_cast<bool>(entry.getProperty("answered", false));
            request.closedBeforeAnswer = static_cast<bool>(entry.getProperty("closed_before_answer", false));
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

RefusingPort::RefusingPort() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no port to refuse on");
    number = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    ::close(fd);
}
