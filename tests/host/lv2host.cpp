// Command-line LV2 host for scripted host tests: runs a generated signal through one plug-in
// and checks what comes out.
//
//   pyrane_lv2host --bundle DIR --uri URI [--rate HZ] [--block FRAMES] [--seconds S]
//                  [--set "LABEL=VALUE"]... [--restore-state FILE] [--save-state FILE]
//
// Order: instantiate, restore the state, queue the parameter changes, process, check the
// output, save the state, print the parameter values the plug-in reported ("LABEL = VALUE").
// Exit status 0 when the output is right, 1 when it is not, 2 on any other error.

#include "tests/host/Lv2Host.h"
#include "tests/host/OutputCheck.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Arguments
{
    std::string bundle, uri, restoreFrom, saveTo;
    double sampleRate = 48000.0;
    uint32_t block = 256;
    double seconds = 10.0;
    std::vector<std::pair<std::string, float>> sets;
};

Arguments parse(int argc, char** argv)
{
    Arguments a;
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            throw std::invalid_argument(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--bundle")
            a.bundle = value;
        else if (flag == "--uri")
            a.uri = value;
        else if (flag == "--rate")
            a.sampleRate = std::stod(value);
        else if (flag == "--block")
            a.block = static_cast<uint32_t>(std::stoul(value));
        else if (flag == "--seconds")
            a.seconds = std::stod(value);
        else if (flag == "--restore-state")
            a.restoreFrom = value;
        else if (flag == "--save-state")
            a.saveTo = value;
        else if (flag == "--set")
        {
            const auto equals = value.rfind('=');
            if (equals == std::string::npos)
                throw std::invalid_argument("--set wants LABEL=VALUE, not " + value);
            a.sets.emplace_back(value.substr(0, equals), std::stof(value.substr(equals + 1)));
        }
        else
            throw std::invalid_argument("unknown option " + flag);
    }
    if (a.bundle.empty() || a.uri.empty())
        throw std::invalid_argument("--bundle and --uri are required");
    return a;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        const Arguments args = parse(argc, argv);
        Lv2Host host(args.bundle, args.uri, args.sampleRate, args.block);
        if (!args.restoreFrom.empty())
            host.restoreState(readFile(args.restoreFrom));
        for (const auto& [label, value] : args.sets)
            host.setParameter(label, value);

        const Signal input = makeTestSignal(host.audioInputs(), args.sampleRate, args.seconds);
        const std::string fault = findOutputFault(input, host.process(input, args.block));

        if (!args.saveTo.empty())
            writeFile(args.saveTo, host.saveState());
        for (const auto& [label, value] : host.reportedParameters())
            std::cout << label << " = " << value << '\n';
        if (!fault.empty())
        {
            std::cerr << "wrong output: " << fault << '\n';
            return 1;
        }
        std::cout << "output right: " << input.size() << " channels, " << args.seconds << " s at " << args.sampleRate
                  << " Hz in blocks of " << args.block << '\n';
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << '\n';
        return 2;
    }
}
