#pragma once

#include <optional>
#include <string>
#include <vector>

// What the host tests read of the product: its parameter table, the factory bank files a first
// start writes, and the plug-in state, which JUCE's LV2 wrapper keeps as its own base-64 text
// ("size.characters") of the JSON the processor writes.
namespace HostState
{

struct Parameter
{
    std::string id;
    std::string name; // what the host shows
};

// The product's 157 parameters in index order.
std::vector<Parameter> productParameters();
// The parameter's name in its LV2 URI: the id with its blanks escaped as JUCE does ("_20").
std::string lv2Name(const std::string& id);

// A value for every parameter, none of them its default; the cabinet models, which the cabinet
// lock holds at "built-in" while a preset locks them, keep that value.
float testValue(int index);

const std::vector<std::string>& factoryBankFiles();
const std::string& firstFactoryBank();

// The JSON inside an LV2 state in Turtle, and the Turtle with other JSON put in its place.
std::string decodeLv2State(const std::string& turtle);
std::string encodeLv2State(const std::string& turtle, const std::string& json);

// The number after the first `"key" : ` in json, and json with that number replaced.
std::optional<double> numberAfter(const std::string& json, const std::string& key);
std::string replaceNumberAfter(const std::string& json, const std::string& key, double value);
// The text after the first `"key" : "`, up to its closing quote.
std::optional<std::string> textAfter(const std::string& json, const std::string& key);

} // namespace HostState
