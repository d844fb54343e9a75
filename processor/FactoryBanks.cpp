/*
 * Writes the built-in banks to disk as separate files. The embedded JSON is parsed once, on first
 * use, into one text per bank; writeFactoryBanks then creates the folder if needed and adds the
 * files that are absent.
 */
#include "processor/FactoryBanks.h"

#include "core/FileStreams.h"
#include "core/JSON.h"
#include "processor/PluginProperties.h"

#include <mutex>

using namespace Pyrane;

namespace
{

const char* const builtInText =
#include "processor/FactoryBanksText.inc"
    ;

std::vector<FactoryBanks::BankText> parseBuiltInText()
{
    std::vector<FactoryBanks::BankText> texts;
    Variant root;
    // A parse failure gives an empty list, which writeFactoryBanks turns into false through its
    // count check.
    if (!JSON::parse(String(builtInText), root).ok)
        return texts;
    for (const Variant& entry : root.getProperty("Factory Banks").asArray())
    {
        const Variant& bank = entry.getProperty("Bank");
        // The inner bank object alone is turned back into text, so the written file lacks the
        // wrapper holding its file name.
        texts.push_back({entry.getProperty("File").getString(), bank.getProperty("Name").getString(),
                         JSON::toString(bank), bank.getProperty("Programs").asArray().size()});
    }
    return texts;
}

} // namespace

FactoryBankFolder FactoryBankFolder::product()
{
    return FactoryBankFolder(PluginProperties::getFactoryBanksFolder());
}

namespace FactoryBanks
{

const std::vector<BankText>& getTexts()
{
    static const std::vector<BankText> texts = parseBuiltInText();
    return texts;
}

bool writeTextIfMissing(const File& file, const String& text)
{
    // An existing file counts as success whatever it contains, so edited banks are not
    // overwritten.
    if (file.exists())
        return true;
    return createFileIfMissing(file, [&text](OutputStream& stream)
                               { return stream.write(text.toUTF8(), text.getNumBytes(false)); })
        .ok;
}

bool writeFactoryBanks(const FactoryBankFolder& record)
{
    static std::mutex writers;
    // Lets one thread of this process write at a time.
    const std::lock_guard<std::mutex> guard(writers);
    if (!record.folder.existsAsDirectory() && !record.folder.createDirectory().ok)
        return false;
    const auto& texts = getTexts();
    if (texts.size() != 3)
        return false;
    for (const BankText& bank : texts)
        if (!writeTextIfMissing(record.folder.getChildFile(bank.fileName), bank.text))
            return false;
    return true;
}

} // namespace FactoryBanks
