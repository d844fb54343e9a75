// A JACK client that plays a test tone into a program's input port and records its output
// port, then checks that what came back carries the tone (through the chain, which distorts it).
// Usage: pyrane_jack_loopback CLIENT_NAME_OF_PROGRAM [SECONDS]
// Exit status: 0 the tone came back, 1 it did not, 2 JACK trouble.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
jack_port_t* toProgram = nullptr;
jack_port_t* fromProgram = nullptr;
std::vector<float> sent, received;
std::atomic<size_t> position{0};
double sampleRate = 48000.0;

int process(jack_nframes_t frames, void*)
{
    auto* out = static_cast<float*>(jack_port_get_buffer(toProgram, frames));
    auto* in = static_cast<const float*>(jack_port_get_buffer(fromProgram, frames));
    const size_t start = position.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const size_t n = start + i;
        out[i] = n < sent.size() ? sent[n] : 0.0f;
        if (n < received.size())
            received[n] = in[i];
    }
    position.store(start + frames, std::memory_order_release);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s PROGRAM_CLIENT [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;

    jack_status_t status;
    jack_client_t* client = jack_client_open("pyrane_loopback", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf(stderr, "cannot open a JACK client (status 0x%x)\n", static_cast<unsigned>(status));
        return 2;
    }
    sampleRate = jack_get_sample_rate(client);
    const size_t length = static_cast<size_t>(seconds * sampleRate);
    sent.resize(length);
    received.assign(length, 0.0f);
    for (size_t n = 0; n < length; ++n)
        sent[n] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * static_cast<double>(n) / sampleRate));

    toProgram = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    fromProgram = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, process, nullptr);
    if (toProgram == nullptr || fromProgram == nullptr || jack_activate(client) != 0)
        return 2;
    const std::string programIn = program + ":in_1", programOut = program + ":out_1";
    if (jack_connect(client, jack_port_name(toProgram), programIn.c_str()) != 0 ||
        jack_connect(client, programOut.c_str(), jack_port_name(fromProgram)) != 0)
    {
        std::fprintf(stderr, "cannot connect to %s and %s\n", programIn.c_str(), programOut.c_str());
        jack_client_close(client);
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 10.0);
    while (position.load(std::memory_order_acquire) < length && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    jack_client_close(client);
    if (position.load() < length)
    {
        std::fprintf(stderr, "JACK stopped running\n");
        return 2;
    }

    // The chain distorts and delays the tone, so it is not compared sample by sample: over the
    // second half, where connections are settled, the output must be finite and audible and keep
    // the tone's pitch, judged in period-sized chunks because a loaded machine can make the
    // dummy driver drop a cycle now and then.
    const size_t from = length / 2, count = length / 4;
    const size_t chunk = 2048;
    const double w = 2.0 * M_PI * 441.0 / sampleRate;
    size_t good = 0, chunks = 0;
    for (size_t start = from; start + chunk <= from + count; start += chunk, ++chunks)
    {
        // Goertzel's power at the tone against the chunk's whole power.
        double s1 = 0.0, s2 = 0.0, energy = 0.0;
        bool finite = true;
        for (size_t n = start; n < start + chunk; ++n)
        {
            const double x = received[n];
            finite = finite && std::isfinite(x);
            energy += x * x;
            const double s0 = x + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double tone = (s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) * 2.0 / static_cast<double>(chunk);
        const bool audible = energy / static_cast<double>(chunk) > 1e-6;
        good += finite && audible && tone >= 0.05 * energy ? 1 : 0;
    }
    std::printf("loopback: %zu of %zu chunks carry the tone\n", good, chunks);
    return chunks > 0 && good * 10 >= chunks * 9 ? 0 : 1;
}
