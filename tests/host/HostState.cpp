/*
 * Reads and rewrites a plug-in's saved LV2 state, and gives the tests parameter lists, test values
 * and bank names. A state arrives as Turtle text: the quoted state string is located, its
 * characters are unpacked into JSON, single values are read or replaced by key, and the JSON is
 * packed again and spliced into the same Turtle. The JSON is searched as plain text, not parsed. A
 * state string that cannot be located or unpacked ends in an exception, while a read by key that
 * finds nothing returns an empty optional.
 */
#include "tests/host/HostState.h"

#include "processor/HostParameter.h"
#include "processor/ParameterTable.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace HostState
{
namespace
{
const std::string stateKey = "StateString> \"";
// A character's place is its six-bit value: '.' is 0, 'A' is 1 and '+' is 63.
const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// The range is half-open and lies between the quotes, so a caller can cut out or replace the text
// and leave both quotes standing.
std::pair<size_t, size_t> stateSpan(const std::string& turtle)
{
    const size_t start = turtle.find(stateKey);
    if (start == std::string::npos)
        throw std::runtime_error("no state string in the saved state");
    const size_t begin = start + stateKey.size();
    const size_t end = turtle.find('"', begin);
    if (end == std::string::npos)
        throw std::runtime_error("the state string has no end");
    return {begin, end};
}

size_t valueStart(const std::string& json, const std::string& key)
{
    // The match needs exactly one blank on each side of the colon, and the first one wins,
    // whatever object it sits in.
    const std::string marker = "\"" + key + "\" : ";
    const size_t at = json.find(marker);
    return at == std::string::npos ? std::string::npos : at + marker.size();
}
} // namespace

std::vector<Parameter> productParameters()
{
    std::vector<Parameter> list;
    for (const auto& info : ProductParameters::parameters)
        list.push_back({info.id, info.displayName});
    return list;
}

std::string lv2Name(const std::string& id)
{
    std::string name;
    for (char c : id)
        name += c == ' ' ? std::string("_20") : std::string(1, c);
    return name;
}

float testValue(int index)
{
    using namespace HostParameter;
    for (const Index model : {cabAModel, cabBModel, cabA2Model, cabB2Model})
        if (index == model)
            return 0.0f;
    // 37 and 101 share no factor, so the values scatter over 0 to 1 and the formula repeats only
    // after 101 indexes: 0 gives 0.11, 1 gives 0.48, 3 gives 0.21.
    return static_cast<float>((index * 37 + 11) % 101) / 100.0f;
}

const std::vector<std::string>& factoryBankFiles()
{
    static const std::vector<std::string> files = {"01 Orsk Talvo Presets.bank", "02 Orsk Talvo Custom Presets.bank",
                                                   "03 QZV Tones Presets.bank"};
    return files;
}

const std::string& firstFactoryBank()
{
    static const std::string name = "01 Orsk Talvo Presets";
    return name;
}

// Six bits a character, least significant bit first, as juce::MemoryBlock writes them.
std::string decodeLv2State(const std::string& turtle)
{
    const auto [begin, end] = stateSpan(turtle);
    const std::string text = turtle.substr(begin, end - begin);
    // '.' also stands for the value 0, but the size is made of digits, so the first dot is the
    // separator.
    const size_t dot = text.find('.');
    if (dot == std::string::npos)
        throw std::runtime_error("the state string has no size");
    const size_t size = std::stoul(text.substr(0, dot));
    std::string bytes(size, '\0');
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size(); ++i, bit += 6)
    {
        const size_t value = alphabet.find(text[i]);
        if (value == std::string::npos)
            throw std::runtime_error("the state string has a foreign character");
        // A character can straddle two bytes: the second one fills bits 6 and 7 of byte 0 and bits
        // 0 to 3 of byte 1. Padding bits beyond the size are dropped.
        for (size_t b = 0; b < 6; ++b)
            if (((value >> b) & 1u) != 0 && (bit + b) / 8 < size)
                bytes[(bit + b) / 8] = static_cast<char>(bytes[(bit + b) / 8] | (1 << ((bit + b) % 8)));
    }
    // The processor ends its state with one zero byte.
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    return bytes;
}

std::string encodeLv2State(const std::string& turtle, const std::string& json)
{
    // Puts back the zero byte that decoding strips. The JSON "{}" thus makes 3 bytes, or 24 bits,
    // and is written as "3.60G.".
    const std::string bytes = json + std::string(1, '\0');
    std::string text = std::to_string(bytes.size()) + ".";
    const size_t bits = bytes.size() * 8;
    for (size_t bit = 0; bit < bits; bit += 6)
    {
        size_t value = 0;
        for (size_t b = 0; b < 6 && bit + b < bits; ++b)
            if ((static_cast<unsigned char>(bytes[(bit + b) / 8]) >> ((bit + b) % 8)) & 1u)
                value |= 1u << b;
        text += alphabet[value];
    }
    const auto [begin, end] = stateSpan(turtle);
    return turtle.substr(0, begin) + text + turtle.substr(end);
}

std::optional<double> numberAfter(const std::string& json, const std::string& key)
{
    const size_t at = valueStart(json, key);
    if (at == std::string::npos)
        return std::nullopt;
    char* stop = nullptr;
    const double value = std::strtod(json.c_str() + at, &stop);
    // strtod leaves stop at the start when no number stands there, for example before a quoted
    // text.
    if (stop == json.c_str() + at)
        return std::nullopt;
    return value;
}

std::string replaceNumberAfter(const std::string& json, const std::string& key, double value)
{
    const size_t at = valueStart(json, key);
    if (at == std::string::npos)
        throw std::runtime_error("no \"" + key + "\" in the state");
    // Everything up to the next comma or brace is replaced, so a new value of 0.5 leaves "0.500000
    // " in front of it.
    const size_t stop = json.find_first_of(",}", at);
    char number[32];
    std::snprintf(number, sizeof number, "%.6f ", value);
    return json.substr(0, at) + number + json.substr(stop);
}

std::optional<std::string> textAfter(const std::string& json, const std::string& key)
{
    const size_t at = valueStart(json, key);
    if (at == std::string::npos || json[at] != '"')
        return std::nullopt;
    const size_t close = json.find('"', at + 1);
    return json.substr(at + 1, close - at - 1);
}

} // namespace HostState
