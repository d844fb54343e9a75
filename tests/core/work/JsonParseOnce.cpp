// Reads the JSON file named on its command line once, so that a test can count the work of one
// parse (callgrind's instructions inside JSON::parse) for texts of growing size. Exits 0 when
// the text reads, 1 when it does not, 2 when the file cannot be read.

#include "core/JSON.h"

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return 2;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Pyrane::Variant value;
    const Pyrane::String json = Pyrane::String::fromBytes(text.data(), 0, static_cast<std::int64_t>(text.size()));
    return Pyrane::JSON::parse(json, value).ok ? 0 : 1;
}
