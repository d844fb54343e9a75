/*
 * Drives AutoLoginManager against a scripted local server, a temporary home and a hand-set clock,
 * and judges it by the requests the server recorded, the fields in the VarnettaSession singleton
 * and the session file on disk. The file is read and forged through the openssl command, so the
 * manager's own cipher code is not used to check itself. Settings and the server override are in
 * place before a keeper is made, because making one may already sign in. The singleton outlives a
 * keeper, so tests clear it when only the file should count.
 */
#include <gtest/gtest.h>

#include "online/AutoLoginManager.h"
#include "online/VarnettaPluginInterface.h"
#include "online/VarnettaSession.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ServiceServer.h"
#include "tests/support/TempHome.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using OnlineTest::tokenExpiringAt;
// In milliseconds, like the clock.
constexpr std::int64_t minute = 60000;

// AES-128-ECB with PKCS#7 padding by openssl, an implementation that is not ours.
std::string openssl(const std::string& direction, const std::filesystem::path& file, const std::string& key)
{
    // The -K option takes the key as hex digits, so 16 characters become 32. Reading them as
    // unsigned char keeps a byte above 0x7f from being sign-extended and cut to "ff".
    std::string hex;
    for (unsigned char c : key)
    {
        char pair[3];
        std::snprintf(pair, sizeof(pair), "%02x", c);
        hex += pair;
    }
    // Error messages are dropped, so a failed run shows only as text that does not match what the
    // test expects.
    const std::string commandLine =
        "openssl enc " + direction + " -aes-128-ecb -K " + hex + " -in '" + file.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    std::string text;
    char buffer[4096];
    // Appends by count, since cipher text may contain zero bytes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

std::string decipherWithOpenssl(const std::filesystem::path& file, const std::string& key)
{
    return openssl("-d", file, key);
}

void encipherWithOpenssl(const std::string& text, const std::filesystem::path& file, const std::string& key)
{
    // openssl reads its input from a file, so the plain text goes to a neighbour that is removed
    // again. Each unnamed stream closes at the end of its statement, which flushes the text before
    // openssl opens it.
    const std::filesystem::path plain = file.string() + ".plain";
    std::ofstream(plain, std::ios::binary) << text;
    const std::string cipherText = openssl("-e", plain, key);
    std::filesystem::remove(plain);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << cipherText;
}

int modeOf(const std::filesystem::path& path)
{
    // A path that cannot be examined gives -1, which equals no real permission value.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

class SessionKeeper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.settings.wallClockMs = clock.function();
        settings.apply();
        OnlineTest::writeOverride(home.path(), server.baseUrl());
        answerSignIns("guitarist");
    }

    // Every sign-in from now on is answered with a session token that expires in an hour.
    void answerSignIns(const std::string& userName)
    {
        // An empty name leaves the field out of the reply altogether instead of sending it empty.
        const std::string body = userName.empty() ? "{}" : "{\"username\": \"" + userName + "\"}";
        server.script("/v1/login_v2", {{201, {{"authorization", "Bearer " + sessionToken().toStdString()}}, body}});
    }
    // Worked out from the clock at each call, so after moving the clock it no longer equals the
    // token handed out before.
    juce::String sessionToken() const { return tokenExpiringAt(clock.nowMs + 60 * minute, "user-1"); }

    // Tests that want a second creation drop this pointer first with reset().
    std::shared_ptr<AutoLoginManager> makeKeeper() { return AutoLoginManager::getInstance(plugin); }

    // Counts every recorded request whatever its path, so any other call to this server would
    // upset the numbers.
    std::vector<ServiceServer::Request> signIns() { return server.records().requests; }

    std::string defaultKey() const
    {
        // The first 16 hex digits of the MD5 of the file's own path, used as characters: 16 bytes,
        // the size of an AES-128 key. Each home folder therefore has its own key.
        return juce::MD5(juce::String(sessionFile().string()).toUTF8()).toHexString().substring(0, 16).toStdString();
    }
    std::filesystem::path sessionFile() const { return OnlineTest::sessionFile(home.path()); }

    TempHome home;
    OnlineTest::ScopedSettings settings;
    OnlineTest::ManualClock clock;
    ServiceServer server;
    OnlineTest::ScopedAccount account{"player@example.com", tokenExpiringAt(1700000000000 + 60 * minute, "acct")};
    VarnettaPluginImpl plugin{nullptr};
};
} // namespace

TEST_F(SessionKeeper, FirstStartSignsInOnceAndStoresTheSessionEnciphered)
{
    const auto keeper = makeKeeper();
    const auto requests = signIns();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + account->getAccountToken().toStdString());

    const VarnettaSession::Fields session = VarnettaSession::getInstance().get();
    EXPECT_EQ(session.sessionToken, sessionToken());
    EXPECT_EQ(session.subject, "user-1");
    EXPECT_EQ(session.email, "player@example.com");
    EXPECT_EQ(session.userName, "guitarist");
    EXPECT_EQ(session.productVersion, "2.0.0");
    // The expiry is kept in milliseconds but cut to whole seconds: 1700003600123 would become
    // 1700003600000.
    EXPECT_EQ(session.expiryMs, (clock.nowMs + 60 * minute) / 1000 * 1000);

    const std::string text = decipherWithOpenssl(sessionFile(), defaultKey());
    EXPECT_EQ(text, sessionToken().toStdString() + "|player@example.com|2.0.0|guitarist");
    // Padding fills the last block, so the length is a multiple of 16.
    EXPECT_EQ(OnlineTest::readFile(sessionFile()).size() % 16, 0u);

    // Owner-only: the folders made for it and the file; no temporary file is left beside it.
    EXPECT_EQ(modeOf(sessionFile()), 0600);
    // Climbs from the product folder and stops before .local/share. The session file must lie
    // below that folder, as reaching it is what ends the loop.
    for (std::filesystem::path folder = sessionFile().parent_path(); folder != home.path() / ".local/share";
         folder = folder.parent_path())
        EXPECT_EQ(modeOf(folder), 0700) << folder;
    const auto entries = std::distance(std::filesystem::directory_iterator(sessionFile().parent_path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST_F(SessionKeeper, AStoredSessionOfTheSameAccountIsKeptAtCreationEvenExpired)
{
    makeKeeper().reset();
    ASSERT_EQ(signIns().size(), 1u);
    // With the memory emptied, the user name checked below can only come from the file.
    VarnettaSession::getInstance().clear();

    clock.nowMs += 120 * minute; // the stored session token has expired
    account->setRenewedToken(tokenExpiringAt(clock.nowMs + 60 * minute, "acct"));
    const auto keeper = makeKeeper();
    // Still the first request: creation accepts the stored session without looking at its expiry.
    EXPECT_EQ(signIns().size(), 1u);
    EXPECT_EQ(VarnettaSession::getInstance().get().userName, "guitarist");

    // The upload check looks at the expiry too.
    keeper->ensureLoggedIn(false);
    EXPECT_EQ(signIns().size(), 2u);
}

TEST_F(SessionKeeper, TheFullCheckSignsInWhenTheSessionExpiresWithinThreeMinutes)
{
    // Minutes left on the session and requests expected: with 2 left the check adds a sign-in to
    // the one at creation, with 4 left it does not.
    const std::pair<std::int64_t, std::size_t> cases[] = {{2 * minute, 2u}, {4 * minute, 1u}};
    for (const auto& [ahead, requests] : cases)
    {
        // Each case has its own home and server, so no stored file or request count carries over.
        // The keeper is declared last and so is released before both.
        TempHome fresh;
        ServiceServer freshServer;
        OnlineTest::writeOverride(fresh.path(), freshServer.baseUrl());
        freshServer.script("/v1/login_v2",
                           {{201,
                             {{"authorization", "Bearer " + tokenExpiringAt(clock.nowMs + ahead).toStdString()}},
                             "{\"username\": \"guitarist\"}"}});
        VarnettaSession::getInstance().clear();
        const auto keeper = AutoLoginManager::getInstance(plugin);
        keeper->ensureLoggedIn(false);
        EXPECT_EQ(freshServer.records().requests.size(), requests) << ahead / minute << " minutes ahead";
    }
}

TEST_F(SessionKeeper, AnAccountTokenValidForFourMoreMinutesIsRenewedBeforeTheSignIn)
{
    const juce::String renewed = tokenExpiringAt(clock.nowMs + 60 * minute, "renewed");
    // Changed before the keeper exists, so creation is what finds the token too short-lived. Four
    // minutes would be enough for a session token, but not here.
    account->change("player@example.com", tokenExpiringAt(clock.nowMs + 4 * minute, "acct"));
    account->setRenewedToken(renewed);
    const auto keeper = makeKeeper();
    EXPECT_EQ(account->getRenewals(), 1);
    // The renewal's own notification did not sign in a second time.
    const auto requests = signIns();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer " + renewed.toStdString());
    EXPECT_EQ(VarnettaSession::getInstance().get().email, "player@example.com");
    // Still a listener after the renewal.
    account->change("other@example.com", renewed);
    EXPECT_EQ(signIns().size(), 2u);
}

TEST_F(SessionKeeper, AFailedRenewalSignsNobodyInAndDeletesTheFile)
{
    makeKeeper().reset();
    ASSERT_TRUE(std::filesystem::exists(sessionFile()));
    VarnettaSession::getInstance().clear();
    account->change("other@example.com", tokenExpiringAt(clock.nowMs + minute, "acct")); // no renewal to be had
    const auto keeper = makeKeeper();
    // The attempt is counted although it yields no token.
    EXPECT_EQ(account->getRenewals(), 1);
    EXPECT_EQ(signIns().size(), 1u);
    EXPECT_TRUE(VarnettaSession::getInstance().get().sessionToken.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(sessionFile()));
}

TEST_F(SessionKeeper, AChangedAccountSignsInAgainAndAnEmptyOneEndsTheSession)
{
    const auto keeper = makeKeeper();
    ASSERT_EQ(signIns().size(), 1u);

    account->notify(12345); // not ours: ignored
    EXPECT_EQ(signIns().size(), 1u);

    for (const int code : {AccountProvider::accountChanged, AccountProvider::accountRenewed})
    {
        // A different address for each code shows that this very notification replaced both the
        // session in memory and the file.
        const std::string email = "player" + std::to_string(code) + "@example.com";
        account->change(email, account->getAccountToken(), code);
        EXPECT_EQ(VarnettaSession::getInstance().get().email.toStdString(), email);
        EXPECT_NE(decipherWithOpenssl(sessionFile(), defaultKey()).find("|" + email + "|"), std::string::npos);
    }
    // One at creation and one for each of the two codes.
    EXPECT_EQ(signIns().size(), 3u);

    account->change("", "");
    EXPECT_TRUE(VarnettaSession::getInstance().get().email.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(sessionFile()));
    account->notify(AccountProvider::accountChanged); // already empty: nothing happens
    EXPECT_EQ(signIns().size(), 3u);
}

TEST_F(SessionKeeper, WithoutAUserNameEveryCheckSignsInAgain)
{
    // Replaces the answer scripted in SetUp, before the first sign-in is made.
    answerSignIns("");
    const auto keeper = makeKeeper();
    EXPECT_TRUE(VarnettaSession::getInstance().get().userName.isEmpty());
    EXPECT_TRUE(std::filesystem::exists(sessionFile())); // complete all the same
    keeper->ensureLoggedIn(true);
    keeper->ensureLoggedIn(true);
    // One at creation and one per check, although the token is good for an hour: a session without
    // a user name does not satisfy the check.
    EXPECT_EQ(signIns().size(), 3u);
}

TEST_F(SessionKeeper, ASessionFileThatCannotBeWrittenLeavesTheSessionInMemory)
{
    // A regular file where the product folder should be.
    std::filesystem::create_directories(sessionFile().parent_path().parent_path());
    std::ofstream(sessionFile().parent_path()) << "not a folder";
    const auto keeper = makeKeeper();
    EXPECT_EQ(VarnettaSession::getInstance().get().userName, "guitarist");
    EXPECT_TRUE(std::filesystem::is_regular_file(sessionFile().parent_path()));
}

TEST_F(SessionKeeper, TheSessionFileKeyIsASetting)
{
    // A key set here is used as it stands, not hashed: openssl deciphers the file with the same 16
    // characters.
    settings.settings.sessionFileKey = "0123456789abcdef";
    settings.apply();
    makeKeeper().reset();
    EXPECT_EQ(decipherWithOpenssl(sessionFile(), "0123456789abcdef"),
              sessionToken().toStdString() + "|player@example.com|2.0.0|guitarist");

    // Read back under the default key it is no session: the next keeper signs in.
    settings.settings.sessionFileKey = {};
    settings.apply();
    VarnettaSession::getInstance().clear();
    const auto keeper = makeKeeper();
    EXPECT_EQ(signIns().size(), 2u);
}

TEST_F(SessionKeeper, HostileSessionFilesAreNoSession)
{
    makeKeeper().reset();
    const std::string good = OnlineTest::readFile(sessionFile());
    ASSERT_EQ(good.size() % 16, 0u);

    const auto write = [&](const std::string& bytes)
    {
        // The path may hold a folder from an earlier case, which a stream could not open for
        // writing.
        std::filesystem::remove_all(sessionFile());
        std::ofstream(sessionFile(), std::ios::binary) << bytes;
    };
    const struct
    {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"empty", [&] { write(""); }},
        {"15 bytes", [&] { write(good.substr(0, 15)); }},
        {"17 bytes", [&] { write(good.substr(0, 17)); }},
        {"one byte more", [&] { write(good + "x"); }},
        {"huge and sparse",
         [&]
         {
             write(good);
             // The size is 2^32 more than that of the good file, so a length cut to 32 bits would
             // look right, and the leading bytes are genuine. The added part is a hole that need
             // not take up disk space.
             std::filesystem::resize_file(sessionFile(), (std::uintmax_t(1) << 32) + good.size());
         }},
        {"a folder",
         [&]
         {
             std::filesystem::remove_all(sessionFile());
             std::filesystem::create_directories(sessionFile());
         }},
        {"random bytes", [&] { write(std::string(64, '\x5a')); }},
    };
    for (const auto& c : cases)
    {
        c.make();
        VarnettaSession::getInstance().clear();
        // Counted afresh because each case adds a sign-in of its own.
        const std::size_t before = signIns().size();
        const auto keeper = makeKeeper();
        // Nothing was loaded, so the keeper had to sign in.
        EXPECT_EQ(signIns().size(), before + 1) << c.name;
    }
}

TEST_F(SessionKeeper, ASessionFileOfTwoPartsLoadsTokenAndEmailButSignsInAgain)
{
    const auto keeper = makeKeeper();
    ASSERT_EQ(signIns().size(), 1u);
    const juce::String stored = tokenExpiringAt(clock.nowMs + 60 * minute, "stored");
    // Only two of the four parts, token and email, under the right key.
    encipherWithOpenssl(stored.toStdString() + "|player@example.com", sessionFile(), defaultKey());

    VarnettaSession::getInstance().clear();
    keeper->loadSession();
    const VarnettaSession::Fields loaded = VarnettaSession::getInstance().get();
    EXPECT_EQ(loaded.sessionToken, stored);
    // The subject comes out of the token, as the file has no part for it.
    EXPECT_EQ(loaded.subject, "stored");
    EXPECT_EQ(loaded.email, "player@example.com");
    EXPECT_TRUE(loaded.productVersion.isEmpty());
    EXPECT_TRUE(loaded.userName.isEmpty());

    // Token and email are fine, but the missing parts still force a sign-in, which fills in the
    // version.
    keeper->ensureLoggedIn(true);
    EXPECT_EQ(signIns().size(), 2u);
    EXPECT_EQ(VarnettaSession::getInstance().get().productVersion, "2.0.0");
}

TEST_F(SessionKeeper, NothingSecretReachesStandardOutputOrError)
{
    // Capturing starts before the keeper exists, and the inner block releases it before the text
    // is read, so its creation and destruction are covered too.
    OnlineTest::CapturedOutput output(home.path());
    {
        const auto keeper = makeKeeper();
        account->change("second@example.com", account->getAccountToken());
        keeper->ensureLoggedIn(false);
        // A refused sign-in whose body repeats an address, to show that error handling does not
        // print the reply.
        server.script("/v1/login_v2", {{500, {}, "{\"detail\": \"player@example.com\"}"}});
        account->change("third@example.com", account->getAccountToken());
        account->change("", "");
    }
    const std::string text = output.text();
    const std::string secrets[] = {"player@example.com", "second@example.com", "third@example.com",
                                   sessionToken().toStdString(), defaultKey()};
    for (const std::string& secret : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}
