/*
 * Swaps the process environment to a throwaway folder and back. The constructor records each
 * variable's old value before overwriting it, and the destructor replays that record and then
 * deletes the folder. The environment belongs to the whole process, so objects whose lifetimes
 * overlap must end in reverse order, or the wrong values come back.
 */
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const variables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"};
}

struct TempHome::Saved
{
    // An empty optional means the variable was not set, which differs from being set to an empty
    // string.
    std::vector<std::pair<std::string, std::optional<std::string>>> values;
};

TempHome::TempHome() : saved(new Saved)
{
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    do
        root = base / ("pyrane-home-" + std::to_string(device()));
    while (std::filesystem::exists(root));
    std::filesystem::create_directories(root);

    for (const char* name : variables)
    {
        const char* old = std::getenv(name);
        saved->values.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }
    const auto set = [](const char* name, const std::filesystem::path& value)
    {
        std::filesystem::create_directories(value);
        setenv(name, value.c_str(), 1);
    };
    set("HOME", root);
    set("XDG_CONFIG_HOME", root / ".config");
    set("XDG_DATA_HOME", root / ".local/share");
    set("XDG_CACHE_HOME", root / ".cache");
    set("XDG_DOCUMENTS_DIR", root / "Documents");
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : saved->values)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    delete saved;
    // The error_code overload reports a failed removal without throwing, as a destructor must not.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
