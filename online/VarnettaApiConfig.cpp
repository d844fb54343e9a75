/*
 * Assembles the configuration that the client works from and settles which base address its
 * endpoints share. create asks getVarnettaServiceUrl for that base, which looks for an override
 * file, passes its text through acceptedServiceUrl and otherwise takes an address from the
 * settings; the base is then put in front of each endpoint path. Two folders are involved: the
 * override file lies below the user's documents, the session file, database and image cache below
 * the common ones.
 */
#include "online/VarnettaApiConfig.h"

#include "core/File.h"
#include "online/OnlineSettings.h"
#include "online/OutsideText.h"
#include "online/PrivateFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Starts with a slash because it is appended directly to a folder path.
constexpr const char* productFolder = "/QZV/Corvanta/Orsk Talvo";
constexpr const char* version = "2.0.0";
// An address is one short line; a larger file is not one.
constexpr std::int64_t maxOverrideBytes = 2048;

juce::String specialFolder(int location)
{
    return juce::String::fromUTF8(Pyrane::File::getSpecialLocation(location).getPath().toStdString().c_str());
}

bool isLoopbackHost(const juce::String& host)
{
    if (host == "localhost")
        return true;
    const juce::StringArray parts = juce::StringArray::fromTokens(host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const juce::String& part : parts)
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

// The character set also shuts out "@" and square brackets, so an address with a user name or an
// IPv6 literal is not accepted.
bool isHostName(const juce::String& host)
{
    return host.isNotEmpty() && host.containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") &&
           !host.startsWithChar('.') && !host.startsWithChar('-') && !host.endsWithChar('-');
}

// The accepted form of an override text, or empty.
juce::String acceptedServiceUrl(const juce::String& text)
{
    juce::String address = text.trim();
    while (address.endsWithChar('/'))
        address = address.dropLastCharacters(1);
    if (!OutsideText::isPrintableAscii(address))
        return {};
    const bool https = address.startsWith("https://");
    if (!https && !address.startsWith("http://"))
        return {};
    const juce::String rest = address.fromFirstOccurrenceOf("://", false, false);
    const juce::String authority = rest.upToFirstOccurrenceOf("/", false, false);
    const juce::String path = rest.fromFirstOccurrenceOf("/", true, false);
    const juce::String host = authority.upToFirstOccurrenceOf(":", false, false);
    // Plain http is accepted only for this machine, where the bearer token does not cross a
    // network.
    if (!isHostName(host) || (!https && !isLoopbackHost(host)))
        return {};
    if (authority.containsChar(':'))
    {
        const juce::String port = authority.fromFirstOccurrenceOf(":", false, false);
        // The length is tested before the value, so the number stays small enough for an int:
        // "65535" passes, "65536" and "123456" do not.
        if (port.isEmpty() || port.length() > 5 || !port.containsOnly("0123456789") || port.getIntValue() < 1 ||
            port.getIntValue() > 65535)
            return {};
    }
    // Endpoint paths follow the base address: it carries no query, fragment or quoting.
    if (path.containsAnyOf("?#\\\"<>`{}|^"))
        return {};
    return address;
}
} // namespace

const std::array<const char*, VarnettaApiConfig::numEndpoints>& VarnettaApiConfig::getEndpointPaths()
{
    // Indexed by Endpoint, so the order must match the enum. An endpoint added there without a
    // path here would leave a null pointer at the end, since std::array accepts a shorter list.
    static const std::array<const char*, numEndpoints> paths = {
        "/v1/register",
        "/v1/login",
        "/v1/login_v2",
        "/v1/presets",
        "/v1/presets/multiple",
        "/v1/presets/folders",
        "/v1/presets/folders_one_shot",
        "/v1/actions/download",
        "/v1/actions/like",
        "/v1/user_actions/follow",
        "/v1/user_info",
        "/v1/user_following/followers",
        "/v1/user_following/followees",
        "/v1/sonvila_jobs",
        "/v1/usage_reports",
        "/v1/search_user",
    };
    return paths;
}

VarnettaApiConfig VarnettaApiConfig::create(const juce::String& systemInformation)
{
    const juce::File folder = getSharedProductFolder();
    VarnettaApiConfig config;
    config.imageCacheFolder = folder.getChildFile("img_cache");
    config.databaseFile = folder.getChildFile(".dbvn");
    config.sessionFile = folder.getChildFile(".vn");
    config.productVersion = version;
    config.presetApiVersion = version;
    config.productName = "QZV Corvanta - Orsk Talvo";
    config.productId = "corvanta_orsk_talvo";
    // Read once for all endpoints, so a change of the override file in the meantime cannot give
    // them different bases.
    const juce::String base = getVarnettaServiceUrl();
    for (std::size_t i = 0; i < config.endpoints.size(); ++i)
        config.endpoints[i] = base + getEndpointPaths()[i];
    config.systemInformation = systemInformation;
    return config;
}

juce::String getVarnettaServiceUrl()
{
    const OnlineSettings settings = OnlineSettings::get();
    const std::string path =
        (specialFolder(Pyrane::File::userDocumentsDirectory) + productFolder + "/varnetta_service_url.txt")
            .toStdString();
    // A folder of this name is settled before the read, so it counts as no override and leads to
    // the default, not the fallback.
    if (juce::File(path).isDirectory())
        return settings.defaultServiceUrl; // no override file
    std::string bytes;
    switch (PrivateFiles::readRegularFile(path, maxOverrideBytes, bytes))
    {
    case PrivateFiles::ReadOutcome::missing:
        return settings.defaultServiceUrl;
    // A file that exists but was refused leads to the fallback, as does one whose text is not
    // accepted below; only a missing file keeps the default.
    case PrivateFiles::ReadOutcome::refused:
        return settings.fallbackServiceUrl;
    case PrivateFiles::ReadOutcome::read:
        break;
    }
    juce::String text;
    const juce::String accepted =
        OutsideText::utf8ToText(bytes.data(), bytes.size(), text) ? acceptedServiceUrl(text) : juce::String();
    return accepted.isNotEmpty() ? accepted : settings.fallbackServiceUrl;
}

juce::String describeSystem(const juce::AudioProcessor* processor)
{
    // Without a processor the wrapper type is the undefined one, so the text keeps its three
    // parts.
    const auto wrapper = processor != nullptr ? processor->wrapperType : juce::AudioProcessor::wrapperType_Undefined;
    return juce::String(juce::AudioProcessor::getWrapperTypeDescription(wrapper)) + "||" +
           juce::SystemStats::getOperatingSystemName() + "||" + juce::PluginHostType().getHostDescription();
}

juce::File getSharedProductFolder()
{
    return juce::File(specialFolder(Pyrane::File::commonDocumentsDirectory) + productFolder);
}
