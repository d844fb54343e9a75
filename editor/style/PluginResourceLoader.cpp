/*
 * Finds an image by archive and entry name, reading the archive from disk on first demand and
 * decoding the entry when the image cache no longer holds it. The static getters go through one
 * shared instance, whose folders are fixed when it is built, so an override has to come before
 * that. Inflated bytes stay in the loader while decoded pixels live in JUCE's cache, which may
 * drop them and have them decoded again.
 */
#include "editor/style/PluginResourceLoader.h"

#include "core/ByteSource.h"
#include "core/JuceStringConversions.h"
#include "core/ZipFile.h"
#include "processor/PluginProperties.h"

#include <atomic>

namespace
{
constexpr const char* commonArchive = "Commons";

// Above any address, which is what JUCE's own keys of images decoded from memory are.
std::atomic<juce::int64> nextCacheKey{juce::int64(1) << 62};

// Guards the two variables below; each loader's own lock covers its archives instead.
std::mutex instanceMutex;
std::unique_ptr<juce::File> instanceFolder;
bool instanceMade = false;

std::vector<juce::File> instanceFolders()
{
    const std::lock_guard<std::mutex> guard(instanceMutex);
    // Set under the same lock that reads the override, so a folder is either used here or refused,
    // never accepted and then ignored.
    instanceMade = true;
    if (instanceFolder != nullptr)
        return {*instanceFolder};
    return PluginResourceLoader::getDefaultFolders();
}
} // namespace

std::vector<juce::File> PluginResourceLoader::getDefaultFolders()
{
    // JUCE's executable file is the plug-in's own library inside a host (not the host's
    // program), or the standalone program.
    const juce::File module = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    // With the module in "X/Contents/bin", the second folder is "X/Contents/Resources": a sibling
    // of the module's folder, not a child.
    return {module, module.getSiblingFile("Resources"),
            juce::File(PluginProperties::getResourcesFolder().getPath().toJuceString())};
}

PluginResourceLoader::PluginResourceLoader(std::vector<juce::File> searchFolders)
    : PluginResourceLoader(std::move(searchFolders), Limits())
{
}

PluginResourceLoader::PluginResourceLoader(std::vector<juce::File> searchFolders, Limits sizeLimits)
    : folders(std::move(searchFolders)), limits(sizeLimits)
{
}

PluginResourceLoader::~PluginResourceLoader() = default;

PluginResourceLoader& PluginResourceLoader::getInstance()
{
    static PluginResourceLoader instance(instanceFolders());
    return instance;
}

bool PluginResourceLoader::setInstanceFolder(const juce::File& folder)
{
    const std::lock_guard<std::mutex> guard(instanceMutex);
    // Until the instance is made, repeated calls are accepted and the last folder wins.
    if (instanceMade)
        return false;
    instanceFolder = std::make_unique<juce::File>(folder);
    return true;
}

juce::Image PluginResourceLoader::getResource(const juce::String& archive, const juce::String& image)
{
    return getInstance().loadResource(archive, image);
}

juce::Image PluginResourceLoader::getCommonResource(const juce::String& image)
{
    return getInstance().loadResource(commonArchive, image);
}

juce::Image PluginResourceLoader::loadResource(const juce::String& archive, const juce::String& image)
{
    // Decoding too runs under the lock: JUCE's image cache starts its timer unguarded.
    const std::lock_guard<std::mutex> guard(lock);
    // A new name gets a null slot, meaning not read yet. An empty map means read with nothing
    // usable, which is why a failed archive is not tried again.
    auto& stored = archives[archive];
    if (stored == nullptr)
        stored = std::make_unique<const Entries>(readArchive(archive));
    juce::Image decoded;
    const auto found = stored->find(image);
    if (found != stored->end())
    {
        const Entry& entry = found->second;
        decoded = juce::ImageCache::getFromHashCode(entry.cacheKey);
        if (!decoded.isValid())
        {
            decoded = juce::ImageFileFormat::loadFrom(entry.bytes.data(), entry.bytes.size());
            // The cache ignores a null image, so an entry that cannot be decoded is tried again at
            // each request.
            juce::ImageCache::addImageToCache(decoded, entry.cacheKey);
        }
    }
    // One test catches all three misses: no archive, no such entry, or bytes that do not decode.
    if (!decoded.isValid())
        missingImages.addIfNotAlreadyThere(archive + "/" + image);
    return decoded;
}

PluginResourceLoader::Entries PluginResourceLoader::readArchive(const juce::String& archive) const
{
    const juce::String fileName = archive + "." + PluginProperties::getResourceFileExtension().toJuceString();
    for (const auto& folder : folders)
    {
        const juce::File file = folder.getChildFile(fileName);
        // Only an absent file moves the search on. A damaged one ends it with an empty result,
        // even if a later folder holds a good copy.
        if (!file.existsAsFile())
            continue;
        Pyrane::ZipFile zip(Pyrane::ByteSource::openFile(file.getFullPathName().toRawUTF8()),
                            Pyrane::String::fromJuceString(file.getFullPathName()));
        Entries entries;
        std::uint64_t total = 0;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const Pyrane::ZipFile::Entry& entry = *zip.getEntry(i);
            // Sizes are checked before anything is allocated for them; one over its cap, or
            // an entry that does not inflate to its checksum, makes the archive damaged.
            total += entry.uncompressedSize;
            // Both caps are inclusive: with the defaults, eight entries of 32 MiB reach exactly
            // 256 MiB and pass, and one more byte fails the archive.
            if (entry.uncompressedSize > limits.maximumEntryBytes || total > limits.maximumArchiveBytes)
                return {};
            std::vector<std::uint8_t> bytes;
            // Entries already inflated are dropped too, so an archive is kept whole or not at all.
            if (!zip.extract(i, bytes).ok)
                return {};
            // A repeated name replaces the earlier entry, though both count towards the total. The
            // counter is atomic because loaders share it while each holds only its own lock.
            entries[entry.name.toJuceString()] = {std::move(bytes), nextCacheKey++};
        }
        return entries;
    }
    return {};
}

juce::StringArray PluginResourceLoader::getMissingImages() const
{
    const std::lock_guard<std::mutex> guard(lock);
    // The copy is made before the guard is released, so later misses do not alter the caller's
    // list.
    return missingImages;
}

// Forgets the record only; archives stay loaded, and an image that still fails is listed again at
// its next request.
void PluginResourceLoader::clearMissingImages()
{
    const std::lock_guard<std::mutex> guard(lock);
    missingImages.clear();
}
