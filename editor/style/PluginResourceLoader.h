#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The skin images of the editor: PNG entries of ZIP archives named "<archive>.rsc". Each
// archive is read whole on its first use (every entry inflated, each and the archive within a
// size cap) and kept until the loader goes; an archive once opened, or found missing or
// damaged, is never read again, so a replaced file counts from the next start. Images decode
// through JUCE's image cache, so two requests for one entry share pixel data; each entry has a
// cache key of its own for the life of the process, so an entry of a loader made after another
// was destroyed never meets an image decoded from the old one's memory. A missing
// archive, entry or undecodable image gives a null image and is recorded for the tests.
//
// The process-wide instance looks for each archive beside the running module (the plug-in's
// own library, or the standalone program), then in "../Resources" from there (a VST3 bundle's
// Contents/Resources), then in the product's installed resources folder.
//
// Any thread: one mutex guards the archives, the decoding and the record of misses. The GUI
// calls it on the message thread.
class PluginResourceLoader
{
public:
    struct Limits
    {
        std::uint64_t maximumEntryBytes = 32u << 20;
        std::uint64_t maximumArchiveBytes = 256u << 20;
    };

    // Archives are looked for in these folders, first to last.
    explicit PluginResourceLoader(std::vector<juce::File> folders);
    PluginResourceLoader(std::vector<juce::File> folders, Limits limits);
    ~PluginResourceLoader();

    PluginResourceLoader(const PluginResourceLoader&) = delete;
    PluginResourceLoader& operator=(const PluginResourceLoader&) = delete;

    static PluginResourceLoader& getInstance();
    // Where the instance looks unless told otherwise: the running module's folder, then
    // "../Resources" from it, then the product's installed resources folder.
    static std::vector<juce::File> getDefaultFolders();
    // Before the instance's first use only (tests): it then reads archives from this folder
    // alone. Answers false, changing nothing, once the instance exists.
    static bool setInstanceFolder(const juce::File& folder);

    // Names match exactly (case included); an entry inside a folder of the archive is found
    // only under its full name.
    static juce::Image getResource(const juce::String& archive, const juce::String& image);
    // From the archive "Commons", shared by every part of the editor.
    static juce::Image getCommonResource(const juce::String& image);

    juce::Image loadResource(const juce::String& archive, const juce::String& image);

    // "<archive>/<image>" of every request that gave a null image, each once, in order.
    juce::StringArray getMissingImages() const;
    void clearMissingImages();

private:
    struct Entry
    {
        std::vector<std::uint8_t> bytes;
        juce::int64 cacheKey;
    };
    // One archive's entries by name; empty when the file was missing or damaged.
    using Entries = std::map<juce::String, Entry>;

    Entries readArchive(const juce::String& archive) const;

    const std::vector<juce::File> folders;
    const Limits limits;
    mutable std::mutex lock;
    std::map<juce::String, std::unique_ptr<const Entries>> archives;
    juce::StringArray missingImages;
};
