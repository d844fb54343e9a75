#pragma once

#include "online/AccountProvider.h"
#include "online/OnlineSettings.h"
#include "online/VarnettaSession.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

// Helpers of the online tests: tokens, a fake account, the override file, settings and captured
// output. Process-wide state (settings, installed account, session record) is put back by the
// scoped helpers, so each test starts from the product's defaults.
namespace OnlineTest
{

inline std::string base64Url(const std::string& bytes)
{
    std::string text = juce::Base64::toBase64(bytes.data(), bytes.size()).toStdString();
    for (char& c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// An unsigned three-part token whose payload is the given JSON text.
inline juce::String makeToken(const std::string& payloadJson)
{
    return juce::String(base64Url("{\"alg\":\"none\"}") + "." + base64Url(payloadJson) + ".c2ln");
}

// A token for the subject that expires at expiryMs (whole seconds).
inline juce::String tokenExpiringAt(std::int64_t expiryMs, const std::string& subject = "user-1")
{
    return makeToken("{\"sub\":\"" + subject + "\",\"exp\":" + std::to_string(expiryMs / 1000) + "}");
}

// A clock the test moves by hand.
struct ManualClock
{
    std::atomic<std::int64_t> nowMs{1700000000000};
    std::function<std::int64_t()> function()
    {
        return [this] { return nowMs.load(); };
    }
};

// The signed-in account of a test: its e-mail and token, a renewal that hands out the next token
// it is given, and notifications on demand.
class FakeAccount : public AccountProvider
{
public:
    FakeAccount(juce::String email, juce::String token) : email(std::move(email)), token(std::move(token)) {}

    juce::String getEmail() const override
    {
        const std::lock_guard<std::mutex> guard(lock);
        return email;
    }
    juce::String getAccountToken() const override
    {
        const std::lock_guard<std::mutex> guard(lock);
        return token;
    }
    bool renewAccountToken() override
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            ++renewals;
            if (renewedToken.isEmpty())
                return false;
            token = renewedToken;
        }
        // A real provider tells its listeners about the new token, on the renewing thread.
        notifyListeners(accountRenewed);
        return true;
    }

    void change(const juce::String& newEmail, const juce::String& newToken, int code = accountChanged)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            email = newEmail;
            token = newToken;
        }
        notifyListeners(code);
    }
    // Without telling anyone.
    void set(const juce::String& newEmail, const juce::String& newToken)
    {
        const std::lock_guard<std::mutex> guard(lock);
        email = newEmail;
        token = newToken;
    }
    void notify(int code) { notifyListeners(code); }
    void setRenewedToken(const juce::String& next)
    {
        const std::lock_guard<std::mutex> guard(lock);
        renewedToken = next;
    }
    int getRenewals() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return renewals;
    }

private:
    mutable std::mutex lock;
    juce::String email, token, renewedToken;
    int renewals = 0;
};

// Installs an account for the scope; the one that reports nobody comes back after it.
struct ScopedAccount
{
    std::shared_ptr<FakeAccount> account;
    ScopedAccount(const juce::String& email, const juce::String& token)
        : account(std::make_shared<FakeAccount>(email, token))
    {
        AccountProvider::install(account);
    }
    ~ScopedAccount() { AccountProvider::install(nullptr); }
    FakeAccount* operator->() const { return account.get(); }
};

// Settings for the scope; the defaults come back after it, the session record emptied.
struct ScopedSettings
{
    OnlineSettings settings;
    ScopedSettings() { VarnettaSession::getInstance().clear(); }
    ~ScopedSettings()
    {
        OnlineSettings::set(OnlineSettings());
        VarnettaSession::getInstance().clear();
    }
    void apply() { OnlineSettings::set(settings); }
};

inline std::filesystem::path productFolder(const std::filesystem::path& home, const char* base)
{
    return home / base / "QZV/Corvanta/Orsk Talvo";
}
inline std::filesystem::path sharedFolder(const std::filesystem::path& home)
{
    return productFolder(home, ".local/share");
}
inline std::filesystem::path sessionFile(const std::filesystem::path& home)
{
    return sharedFolder(home) / ".vn";
}

// Writes the service-address override file in the documents folder below home.
inline void writeOverride(const std::filesystem::path& home, const std::string& text)
{
    const std::filesystem::path folder = productFolder(home, "Documents");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "varnetta_service_url.txt", std::ios::binary) << text;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Waits until the condition holds, looking every few milliseconds; false when it still does not
// after a minute (the caller's assertion then fails; no test depends on how long it took).
template <typename Condition> bool eventually(Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Everything written to standard output and error (by any code, C or C++) while it lives.
class CapturedOutput
{
public:
    explicit CapturedOutput(const std::filesystem::path& folder) : path(folder / "captured-output.txt")
    {
        std::fflush(stdout);
        std::fflush(stderr);
        std::cout.flush();
        std::cerr.flush();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        savedOut = ::dup(1);
        savedErr = ::dup(2);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~CapturedOutput() { restore(); }

    // Ends the capture and gives what was written.
    std::string text()
    {
        restore();
        return readFile(path);
    }

private:
    void restore()
    {
        if (savedOut < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        std::cout.flush();
        std::cerr.flush();
        ::dup2(savedOut, 1);
        ::dup2(savedErr, 2);
        ::close(savedOut);
        ::close(savedErr);
        savedOut = savedErr = -1;
    }

    std::filesystem::path path;
    int savedOut = -1, savedErr = -1;
};

} // namespace OnlineTest
