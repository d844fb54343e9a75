#pragma once

#include <filesystem>

// Points HOME and the XDG folders at a fresh temporary folder for the lifetime of the object,
// so tests that touch files never see or change the real user's files. Restores them after.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
    struct Saved;
    Saved* saved;
};
