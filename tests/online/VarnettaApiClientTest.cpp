/*
 * Drives the API client against a local scripted server and checks both ends of an exchange: what
 * the client returns and what the server recorded. A test scripts an answer for a path, makes a
 * client from the fixture and calls login or uploadUsageReports. Sign-in gets its token as an
 * argument and leaves the process-wide session alone, while an upload takes its bearer from that
 * session and empties it on a 401. A missed deadline, a refused port, a refused certificate and an
 * oversized answer all end in the same connectionFailure text. The derived fixtures change only
 * the deadline or the use of TLS.
 */
#include <gtest/gtest.h>

#include "online/VarnettaApiClient.h"
#include "online/VarnettaSession.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ServiceServer.h"
#include "tests/support/TempHome.h"

namespace
{
using Answer = ServiceServer::Answer;
const char* const connectionFailure = VarnettaApiClient::connectionFailure;

class ServiceClient : public ::testing::Test
{
protected:
    // The server is built together with the fixture, so the choice of TLS has to arrive here;
    // SetUp would be too late.
    explicit ServiceClient(bool tls = false) : server(tls) {}

    void SetUp() override
    {
        // SetUp runs after the constructors, which lets a derived fixture set deadlineMs in its
        // own constructor and still have it applied here.
        settings.settings.requestDeadlineMs = deadlineMs;
        settings.apply();
        OnlineTest::writeOverride(home.path(), server.baseUrl());
    }

    // connectionTimeoutMs: what JUCE's stream is told; long ones leave only our own bounds.
    VarnettaApiClient makeClient(int connectionTimeoutMs = 10000) const
    {
        // This text comes back in the QZV-System-Information header, where expectProductHeaders
        // looks for it.
        VarnettaApiConfig config = VarnettaApiConfig::create("Test||OS||Host");
        config.timeoutMs = connectionTimeoutMs;
        return VarnettaApiClient(config);
    }

    // The numbers of each row depend on its index, so that a lost, repeated or swapped row shows.
    // Row 2, for example, has 1002 microseconds and starts at 1700000000002.
    std::vector<UsageUploadItem> items(int n) const
    {
        std::vector<UsageUploadItem> list;
        for (int i = 0; i < n; ++i)
            list.push_back({"Orsk Talvo", 1000 + i, 1700000000000 + i, 1700000060000 + i});
        return list;
    }

    // Changes the process-wide session, not the fixture, which is why it can be const.
    void signInSession() const
    {
        VarnettaSession::getInstance().setFromToken(OnlineTest::tokenExpiringAt(1800000000000), "player@example.com",
                                                    "player");
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(VarnettaSession::getInstance().getSessionToken(), OnlineTest::tokenExpiringAt(1800000000000));
    }

    // Read once, in SetUp. A test that wants another limit in its body has to change the settings
    // and apply them again.
    int deadlineMs = 10000;
    // Members are destroyed in reverse order, so the server goes before the settings and before
    // the home that holds the override file.
    TempHome home;
    OnlineTest::ScopedSettings settings;
    ServiceServer server;
};

class ServiceClientWithShortDeadline : public ServiceClient
{
protected:
    // Short, because a test that runs into the deadline has to wait for it in full.
    ServiceClientWithShortDeadline() { deadlineMs = 300; }
};

class ServiceClientOverTls : public ServiceClient
{
protected:
    ServiceClientOverTls() : ServiceClient(true) {}
};

// Holds for sign-in and upload alike. The port is passed in because the origin carries it and it
// differs from server to server.
void expectProductHeaders(const ServiceServer::Request& request, int port)
{
    EXPECT_EQ(request.header("QZV-Product-Name"), "QZV Corvanta - Orsk Talvo");
    EXPECT_EQ(request.header("QZV-Product-Version"), "2.0.0");
    EXPECT_EQ(request.header("QZV-Preset-API-Version"), "2.0.0");
    EXPECT_EQ(request.header("QZV-System-Information"), "Test||OS||Host");
    EXPECT_EQ(request.header("origin"), "http://127.0.0.1:" + std::to_string(port));
    // Looking up the header by name would not reveal a second authorization line, so the lines are
    // counted.
    EXPECT_EQ(request.countHeaders("authorization"), 1);
}
} // namespace

TEST(RequestHeaders, CarryTheBlockTheBearerTheOriginAndTheContentType)
{
    // The expected text is compared whole, which pins the order of the lines and that no newline
    // follows the last one. The origin is the address without its path, and it has a port only
    // where the address has one: 8443 in the first row, none in the second. An empty token still
    // produces its authorization line.
    const struct
    {
        const char* address;
        const char* token;
        bool json;
        const char* expected;
    } cases[] = {
        {"https://api.example.com:8443/v1/login_v2", "tok", false,
         "B\nauthorization: Bearer tok\norigin: https://api.example.com:8443"},
        {"https://api.example.com/v1/usage_reports", "tok", true,
         "B\nauthorization: Bearer tok\norigin: https://api.example.com\nContent-Type: application/json"},
        {"http://127.0.0.1:5000/x", "", true,
         "B\nauthorization: Bearer \norigin: http://127.0.0.1:5000\nContent-Type: application/json"},
        // A token that would add a header line goes out empty.
        {"https://api.example.com/x", "tok\nX-Evil: 1", false,
         "B\nauthorization: Bearer \norigin: https://api.example.com"},
        {"https://api.example.com/x", "tok en", false, "B\nauthorization: Bearer \norigin: https://api.example.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarnettaApiClient::makeRequestHeaders("B", juce::URL(c.address), c.token, c.json), c.expected)
            << c.address;
}

TEST_F(ServiceClient, SignInAnswers)
{
    const std::string token = "eyJ0.eyJ1.c2ln";
    // Success needs status 201 and a value that starts with "Bearer " in exactly that case, while
    // the case of the header's name does not matter. The body is optional: without a JSON object
    // that has a username, sign-in succeeds with an empty name. A 200 is as unexpected as a 500,
    // and only the 401 has a text of its own.
    const struct
    {
        Answer answer;
        const char* error; // null: success
        const char* userName;
    } cases[] = {
        {{201, {{"authorization", "Bearer " + token}}, "{\"username\": \"guitarist\"}"}, nullptr, "guitarist"},
        {{201, {{"Authorization", "Bearer " + token}}, "{\"username\": \"guitarist\"}"}, nullptr, "guitarist"},
        {{201, {{"AUTHORIZATION", "Bearer " + token}}, "{}"}, nullptr, ""},
        {{201, {{"authorization", "Bearer " + token}}, "[\"guitarist\"]"}, nullptr, ""},
        {{201, {{"authorization", "Bearer " + token}}, "not json"}, nullptr, ""},
        {{201, {{"authorization", "bearer " + token}}, "{\"username\": \"guitarist\"}"},
         "Couldn't parse authorization header.",
         ""},
        {{201, {}, "{\"username\": \"guitarist\"}"}, "Couldn't parse authorization header.", ""},
        {{200, {{"authorization", "Bearer " + token}}, "{\"username\": \"guitarist\"}"},
         "Unexpected error occurred.",
         ""},
        {{500, {}, "{}"}, "Unexpected error occurred.", ""},
        {{401, {}, "{\"detail\": \"no\"}"}, "Login failed", ""},
    };
    const VarnettaApiClient client = makeClient();
    for (const auto& c : cases)
    {
        server.script("/v1/login_v2", {c.answer});
        // Fresh for each row, so a token or name left from an earlier answer cannot make a later
        // row pass.
        VarnettaApiClient::LoginResult result;
        const juce::Result outcome = client.login("account-token", result);
        // The status is reported for failures too, so a caller can tell a 401 from a 500 without
        // reading the error text.
        EXPECT_EQ(result.statusCode, c.answer.status);
        if (c.error == nullptr)
        {
            EXPECT_TRUE(outcome.wasOk()) << outcome.getErrorMessage();
            EXPECT_EQ(result.sessionToken.toStdString(), token);
            EXPECT_EQ(result.userName, c.userName);
        }
        else
            EXPECT_EQ(outcome.getErrorMessage(), c.error) << c.answer.status;
    }
    // The session record is the caller's business.
    EXPECT_TRUE(VarnettaSession::getInstance().getSessionToken().isEmpty());
}

TEST_F(ServiceClient, SignInIsAnEmptyPostBearingTheAccountToken)
{
    server.script("/v1/login_v2", {{201, {{"authorization", "Bearer t"}}, "{}"}});
    VarnettaApiClient::LoginResult result;
    ASSERT_TRUE(makeClient().login("account-token", result).wasOk());

    const auto records = server.records(1);
    ASSERT_EQ(records.requests.size(), 1u);
    const ServiceServer::Request& request = records.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/login_v2");
    EXPECT_EQ(request.body, "");
    expectProductHeaders(request, server.port());
    EXPECT_EQ(request.header("authorization"), "Bearer account-token");
    // Only the JSON type is ruled out, so a default content type added by the HTTP layer would
    // still pass.
    EXPECT_NE(request.header("Content-Type"), "application/json");
}

TEST_F(ServiceClient, UploadAnswers)
{
    // 200, 201 and 204 are successes whatever the body holds. For 422 and 401 a non-empty "detail"
    // in a JSON object becomes the error, and anything else gives the general text. A 500 has a
    // fixed text even when it brings a detail. The session is emptied by a 401 alone, whether its
    // body can be read or not.
    const struct
    {
        Answer answer;
        const char* error; // null: success
        bool sessionEmptied;
    } cases[] = {
        {{200, {}, "{}"}, nullptr, false},
        {{201, {}, "not json"}, nullptr, false},
        {{204, {}, ""}, nullptr, false},
        {{422, {}, "{\"detail\": \"pack_name is unknown\"}"}, "pack_name is unknown", false},
        {{422, {}, "{\"detail\": \"\"}"}, "Unexpected response from server", false},
        {{422, {}, "{}"}, "Unexpected response from server", false},
        {{422, {}, "[\"detail\"]"}, "Unexpected response from server", false},
        {{503, {}, "Service Unavailable"}, "Unexpected response from server", false},
        {{500, {}, "{\"detail\": \"boom\"}"}, "Unexpected server error. Please try again later.", false},
        {{401, {}, "{\"detail\": \"Token expired\"}"}, "Token expired", true},
        {{401, {}, "<html>"}, "Unexpected response from server", true},
    };
    const std::filesystem::path file = OnlineTest::sessionFile(home.path());
    std::filesystem::create_directories(file.parent_path());
    // Filler content: the test asks only whether the file still exists after a 401. The folder is
    // made first because a stream does not create it.
    std::ofstream(file) << std::string(32, 'x');

    const VarnettaApiClient client = makeClient();
    for (const auto& c : cases)
    {
        // Signed in again for each row: the last two both expect an emptied record, and the second
        // would pass unearned on what the first left behind.
        signInSession();
        // The sign-in above passes no product version. Without this line the check that a 401
        // empties the field would prove nothing.
        VarnettaSession::getInstance().setProductVersion("2.0.0");
        server.script("/v1/usage_reports", {c.answer});
        // No row uses status 0, so a match shows that the client wrote the value.
        int status = 0;
        const juce::Result outcome = client.uploadUsageReports(items(2), &status);
        EXPECT_EQ(status, c.answer.status);
        if (c.error == nullptr)
            EXPECT_TRUE(outcome.wasOk()) << outcome.getErrorMessage();
        else
            EXPECT_EQ(outcome.getErrorMessage(), c.error) << c.answer.status;

        const VarnettaSession::Fields fields = VarnettaSession::getInstance().get();
        if (c.sessionEmptied)
        {
            EXPECT_TRUE(fields.sessionToken.isEmpty() && fields.subject.isEmpty() && fields.email.isEmpty() &&
                        fields.userName.isEmpty() && fields.productVersion.isEmpty() && fields.expiryMs == 0)
                << c.answer.status;
            // The record only: the session file stays.
            EXPECT_TRUE(std::filesystem::exists(file));
        }
        else
            EXPECT_EQ(fields.email, "player@example.com") << c.answer.status;
    }
}

TEST_F(ServiceClient, UploadSendsTheRowsAsJsonWithTheSessionBearer)
{
    signInSession();
    server.script("/v1/usage_reports", {{200, {}, "{}"}});
    ASSERT_TRUE(makeClient().uploadUsageReports(items(3)).wasOk());

    const auto records = server.records(1);
    ASSERT_EQ(records.requests.size(), 1u);
    const ServiceServer::Request& request = records.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/usage_reports");
    expectProductHeaders(request, server.port());
    // Works because tokenExpiringAt gives the same text for the same expiry, which signInSession
    // relies on too.
    EXPECT_EQ(request.header("authorization"), "Bearer " + OnlineTest::tokenExpiringAt(1800000000000).toStdString());
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    juce::var body;
    ASSERT_TRUE(juce::JSON::parse(juce::String::fromUTF8(request.body.c_str()), body).wasOk()) << request.body;
    ASSERT_TRUE(body.isArray());
    ASSERT_EQ(body.size(), 3);
    const char* const names[] = {"product_type", "pack_name", "total_usec", "initial_tstamp", "last_call_tstamp"};
    for (int i = 0; i < 3; ++i)
    {
        // The set keeps its members in the order they were parsed, so the names are checked
        // together with their order. The count comes first: it catches an additional member and
        // keeps the index below in range.
        const juce::NamedValueSet& members = body[i].getDynamicObject()->getProperties();
        ASSERT_EQ(members.size(), 5);
        for (int m = 0; m < 5; ++m)
            EXPECT_EQ(members.getName(m).toString(), names[m]) << i;
        // The items built by the fixture hold no product type; the client adds it to each row.
        EXPECT_EQ(body[i]["product_type"].toString(), "corvanta_orsk_talvo");
        EXPECT_EQ(body[i]["pack_name"].toString(), "Orsk Talvo");
        EXPECT_EQ(static_cast<int>(body[i]["total_usec"]), 1000 + i);
        // Time stamps in milliseconds do not fit an int, unlike the small durations above.
        EXPECT_EQ(static_cast<juce::int64>(body[i]["initial_tstamp"]), 1700000000000 + i);
        EXPECT_EQ(static_cast<juce::int64>(body[i]["last_call_tstamp"]), 1700000060000 + i);
    }
}

TEST_F(ServiceClient, UploadWithoutASessionStillGoesOutWithAnEmptyBearer)
{
    server.script("/v1/usage_reports", {{401, {}, "{\"detail\": \"Not signed in\"}"}});
    // The text comes from the server's own answer, which shows that the client did not refuse the
    // upload by itself.
    EXPECT_EQ(makeClient().uploadUsageReports(items(1)).getErrorMessage(), "Not signed in");
    const auto records = server.records(1);
    ASSERT_EQ(records.requests.size(), 1u);
    // Trimmed, because the blank that follows "Bearer" may or may not survive the parsing of the
    // header.
    EXPECT_EQ(juce::String(records.requests[0].header("authorization")).trim(), "Bearer");
}

TEST_F(ServiceClient, AnAnswerLargerThanTheCapIsNoAnswer)
{
    // SetUp has already applied the settings, so the lower cap needs another apply. The answer
    // below has 100002 bytes and is otherwise a valid success, which leaves its size as the reason
    // for the failure.
    settings.settings.maxAnswerBytes = 4096;
    settings.apply();
    server.script("/v1/usage_reports", {{200, {}, std::string(100000, ' ') + "{}"}});
    EXPECT_EQ(makeClient().uploadUsageReports(items(1)).getErrorMessage(), connectionFailure);
}

TEST_F(ServiceClientWithShortDeadline, AServerThatNeverAnswersIsLeftAtTheDeadline)
{
    server.script("/v1/login_v2", {{201, {{"authorization", "Bearer t"}}, "{}", 3600.0}});
    VarnettaApiClient::LoginResult result;
    // The connection timeout of an hour leaves the 300 ms deadline as the one limit that can end
    // this call in time.
    EXPECT_EQ(makeClient(3600000).login("account-token", result).getErrorMessage(), connectionFailure);
    const auto records = server.records(1, 1);
    EXPECT_TRUE(records.complete);
    ASSERT_EQ(records.requests.size(), 1u);
    // Shows that the client closed the connection and did not merely stop waiting for it.
    EXPECT_TRUE(records.requests[0].closedBeforeAnswer);
    EXPECT_FALSE(records.requests[0].answered);
}

TEST_F(ServiceClientWithShortDeadline, AClosedPortFailsToConnect)
{
    const RefusingPort refusing;
    // Replaces the address SetUp wrote. It has to happen before the clients are made, and the port
    // object stays alive for the whole test so that the port goes on refusing.
    OnlineTest::writeOverride(home.path(), "http://127.0.0.1:" + std::to_string(refusing.port()));
    VarnettaApiClient::LoginResult result;
    EXPECT_EQ(makeClient().login("account-token", result).getErrorMessage(), connectionFailure);
    EXPECT_EQ(makeClient().uploadUsageReports(items(1)).getErrorMessage(), connectionFailure);
    // The fixture's server is still running, so an empty record shows that neither call fell back
    // to the earlier address.
    EXPECT_TRUE(server.records().requests.empty());
}

TEST_F(ServiceClientOverTls, ASelfSignedCertificateIsRefused)
{
    // A complete, valid answer is ready: if the certificate were accepted, the sign-in would
    // succeed and the test would fail.
    server.script("/v1/login_v2", {{201, {{"authorization", "Bearer t"}}, "{}"}});
    VarnettaApiClient::LoginResult result;
    EXPECT_EQ(makeClient().login("account-token", result).getErrorMessage(), connectionFailure);
    const auto records = server.records(0, 0, 1);
    EXPECT_TRUE(records.complete);
    EXPECT_TRUE(records.requests.empty()); // nothing was sent over the refused connection
    // Tells a refused certificate from a client that never connected, which would give the same
    // error text.
    EXPECT_FALSE(records.failedHandshakes.empty());
}
