/*
 * Sends requests to the web service through BoundedRequest and turns each reply into a
 * juce::Result with an error text. performRequest is the path for calls made within a session: it
 * takes the bearer token from the session record and empties that record on a 401. login goes its
 * own way, because it presents the account token and finds the session token in a reply header; it
 * does not touch the session record, so storing its result is up to the caller. uploadUsageReports
 * only builds the JSON and leaves the rest to performRequest.
 */
#include "online/VarnettaApiClient.h"

#include "online/OnlineSettings.h"
#include "online/OutsideText.h"
#include "online/VarnettaSession.h"

namespace
{
// The lines common to all requests. There is no newline at the end, because makeRequestHeaders
// starts each line it adds with one.
juce::String headerBlockOf(const VarnettaApiConfig& config)
{
    return "QZV-Product-Name: " + config.productName + "\nQZV-Product-Version: " + config.productVersion +
           "\nQZV-Preset-API-Version: " + config.presetApiVersion +
           "\nQZV-System-Information: " + config.systemInformation;
}

// The answer's body as JSON; false when it is no JSON text.
bool parseBody(const std::string& body, juce::var& value)
{
    juce::String text;
    // Reset first, so that a body refused as UTF-8 leaves a void value and not whatever the
    // caller's variable held before.
    value = juce::var();
    return OutsideText::utf8ToText(body.data(), body.size(), text) && OutsideText::parseJson(text, value);
}
} // namespace

const char* const VarnettaApiClient::connectionFailure = "An error has occurred while trying to connect to the Sonvila "
                                                         "Hub Server.\nPlease check you internet connection and "
                                                         "try again.";

// The limits are read from the settings once, here, so a later change of the settings does not
// reach an existing client. The copy constructor also comes through here and reads them anew.
VarnettaApiClient::VarnettaApiClient(const VarnettaApiConfig& configuration)
    : config(configuration), headerBlock(headerBlockOf(configuration)),
      deadlineMs(OnlineSettings::get().requestDeadlineMs), maxAnswerBytes(OnlineSettings::get().maxAnswerBytes)
{
}

BoundedRequest::Limits VarnettaApiClient::limitsFor(int connectionTimeoutMs) const
{
    BoundedRequest::Limits limits;
    limits.connectionTimeoutMs = connectionTimeoutMs;
    limits.deadlineMs = deadlineMs;
    limits.maxAnswerBytes = maxAnswerBytes;
    return limits;
}

juce::String VarnettaApiClient::makeRequestHeaders(const juce::String& headerBlock, const juce::URL& address,
                                                   const juce::String& token, bool json)
{
    juce::String headers =
        headerBlock + "\nauthorization: Bearer " + (OutsideText::isPrintableAscii(token) ? token : juce::String());
    headers << "\norigin: " << address.getScheme() << "://" << address.getDomain();
    if (address.getPort() > 0)
        headers << ":" << address.getPort();
    if (json)
        headers << "\nContent-Type: application/json";
    return headers;
}

juce::Result VarnettaApiClient::performRequest(const juce::URL& address, const juce::URL::InputStreamOptions& options,
                                               juce::var* answer, VarnettaSession& session,
                                               RequestCancellation* cancellation) const
{
    int localStatus = 0;
    // The status goes to the caller's variable if the options name one and to a local otherwise,
    // so the code below need not tell the two cases apart.
    int& status = options.getStatusCode() != nullptr ? *options.getStatusCode() : localStatus;
    // Parameters sent as post data are not JSON, so the JSON content type is left out for them.
    const bool inBody = options.getParameterHandling() == juce::URL::ParameterHandling::inPostData;
    const juce::String headers = makeRequestHeaders(headerBlock, address, session.getSessionToken(), !inBody);

    const BoundedRequest::Answer reply =
        BoundedRequest::run(address, inBody, headers, limitsFor(config.timeoutMs), cancellation);
    // Set before the reply is judged, so the caller gets the status of a failed request too.
    status = reply.statusCode;
    if (!reply.complete)
        return juce::Result::fail(connectionFailure);

    juce::var localValue;
    juce::var& value = answer != nullptr ? *answer : localValue;
    // Parsed before the status is looked at, so the caller also receives the body of an error
    // reply. With a 2xx status an unreadable body is no failure: the answer is then simply not
    // usable JSON.
    const bool parsed = parseBody(reply.body, value);

    if (status >= 200 && status <= 299)
        return juce::Result::ok();
    // A 401 does not return here: the session is emptied and the error text still comes from the
    // body below. A 500 returns a fixed text whatever its body says.
    if (status == 401)
        session.clear();
    else if (status == 500)
        return juce::Result::fail("Unexpected server error. Please try again later.");
    if (!parsed || !value.isObject())
        return juce::Result::fail("Unexpected response from server");
    // A body of {"detail": "Name taken"} fails with "Name taken"; a missing or empty detail gives
    // the general text.
    const juce::String detail = value.getProperty("detail", juce::var()).toString();
    return juce::Result::fail(detail.isNotEmpty() ? detail : juce::String("Unexpected response from server"));
}

juce::Result VarnettaApiClient::login(const juce::String& accountToken, LoginResult& result,
                                      RequestCancellation* cancellation) const
{
    const juce::URL address(config.getEndpoint(VarnettaApiConfig::loginV2));
    const juce::String headers = makeRequestHeaders(headerBlock, address, accountToken, false);
    const BoundedRequest::Answer reply =
        BoundedRequest::run(address, true, headers, limitsFor(config.timeoutMs), cancellation);
    // Filled in before the first return, so the caller can tell a refused sign-in (401) from a
    // connection failure even though both return a failed result.
    result.statusCode = reply.statusCode;
    if (!reply.complete)
        return juce::Result::fail(connectionFailure);

    juce::var body;
    parseBody(reply.body, body);
    if (result.statusCode == 401)
        return juce::Result::fail("Login failed");
    // Only 201 is a successful sign-in; even a 200 ends here.
    if (result.statusCode != 201)
        return juce::Result::fail("Unexpected error occurred.");
    const juce::String authorization = reply.headers.getValue("authorization", {});
    if (!authorization.startsWith("Bearer "))
        return juce::Result::fail("Couldn't parse authorization header.");
    // "Bearer " is 7 characters long, so the token starts at index 7.
    result.sessionToken = authorization.substring(7);
    // A body that is no JSON object costs only the user name; the sign-in still succeeds, since
    // the token came from the header.
    result.userName = body.isObject() ? body.getProperty("username", juce::var()).toString() : juce::String();
    return juce::Result::ok();
}

juce::Result VarnettaApiClient::uploadUsageReports(const std::vector<UsageUploadItem>& items, int* statusCode,
                                                   RequestCancellation* cancellation) const
{
    juce::Array<juce::var> array;
    for (const UsageUploadItem& item : items)
    {
        // The juce::var made from it below takes over the reference-counted object, so it is not
        // deleted here.
        auto* object = new juce::DynamicObject();
        object->setProperty("product_type", config.productId);
        object->setProperty("pack_name", item.packName);
        object->setProperty("total_usec", item.totalUsec);
        // juce::var has a constructor for juce::int64, and std::int64_t may be a different type of
        // the same size; the cast picks that constructor without ambiguity.
        object->setProperty("initial_tstamp", static_cast<juce::int64>(item.initialTstamp));
        object->setProperty("last_call_tstamp", static_cast<juce::int64>(item.lastCallTstamp));
        array.add(juce::var(object));
    }
    const juce::String text = juce::JSON::toString(juce::var(array), false);
    const juce::URL address = juce::URL(config.getEndpoint(VarnettaApiConfig::usageReports)).withPOSTData(text);
    // inAddress makes performRequest announce the body as JSON. A null statusCode is allowed:
    // performRequest then uses its own variable.
    const auto options =
        juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress).withStatusCode(statusCode);
    return performRequest(address, options, nullptr, VarnettaSession::getInstance(), cancellation);
}
