/*
 * Keeps an owned list of programs in step with its bank's name and version, and moves the whole
 * bank to and from JSON and files. A program enters as a fresh copy that is stamped with the
 * bank's name and version; later changes to either restamp the whole list. Writing runs from
 * toJSON through toJSONText to one of the two write methods; reading runs from readFromFile
 * through JSON::parse to fromJSON, which rebuilds the programs from the prototype. The current
 * program is held as an index, so code that removes, reorders or reloads programs must also
 * correct it.
 */
#include "framework/ProgramBank.h"

#include "core/FileStreams.h"
#include "core/JSON.h"

#include <cerrno>

namespace Pyrane
{

namespace
{
// These strings are the keys of the bank file format: toJSON and fromJSON share them, so changing
// one makes existing files unreadable. "Name" serves the bank and the application, and fromJSON
// also looks for it in each stored program.
const String nameMember("Name");
const String applicationMember("Application");
const String vendorMember("Vendor");
const String versionMember("Version");
const String attributesMember("Attributes");
const String readOnlyMember("Read Only");
const String metadataMember("Metadata");
const String programsMember("Programs");
const String defaultProgramMember("Default Program");

// Far above any real bank (157 parameters in a thousand programs take about 5 MB); a larger
// file is refused instead of being read into memory whole.
constexpr int64_t maximumBankFileSize = int64_t(64) << 20;

Variant metadataObject(const HashMap<String, Variant>& table)
{
    Variant object(Variant::TypeObject);
    for (const auto& entry : table)
        object.setProperty(entry.key, entry.value);
    return object;
}
} // namespace

// The function-local static is built on the first call, so other static initialisers can use it
// whatever their order, and the returned reference stays valid.
const String& ProgramBank::getDefaultName()
{
    static const String name("User Presets 1");
    return name;
}

// Ignores case just as findProgram does, so names that count as the same program also sort as
// equal.
int ProgramBank::ProgramComparator::compare(Program* const& a, Program* const& b) const
{
    return a->getName().compareIgnoreCase(b->getName());
}

bool ProgramBank::ProgramComparator::equals(Program* const& a, Program* const& b) const
{
    return a->getName().equalsIgnoreCase(b->getName());
}

ProgramBank::ProgramBank(const String& bankName, const Program& bankPrototype,
                         const ApplicationDescriptor& applicationDescriptor)
    : name(bankName), version(applicationDescriptor.getVersionCode()), prototype(bankPrototype),
      descriptor(&applicationDescriptor)
{
    auto* first = new Program(prototype);
    // The name and version are set in the initialiser list, so stamp can already read them here.
    // Only the list's copy is stamped; the prototype member keeps the bank name it came with.
    stamp(*first);
    programs.add(first);
}

ProgramBank::ProgramBank(const String& bankName, const ApplicationDescriptor& applicationDescriptor)
    : ProgramBank(bankName,
                  Program("Default", applicationDescriptor.getNumParameters(), applicationDescriptor.getModelName()),
                  applicationDescriptor)
{
}

ProgramBank::ProgramBank(const ProgramBank& other)
    : name(other.name), version(other.version), prototype(other.prototype),
      currentProgramIndex(other.currentProgramIndex), metadata(other.metadata), descriptor(other.descriptor),
      readOnly(other.readOnly), file(other.file)
{
    // Each program is duplicated, so the two banks share none and can be changed apart. The
    // descriptor is only pointed to and must outlive both.
    copyProgramsFrom(other);
}

ProgramBank& ProgramBank::operator=(const ProgramBank& other)
{
    // Without this test, self-assignment would clear the very list it is about to copy from.
    if (this != &other)
    {
        // Name and version must be assigned before copyProgramsFrom, because stamp reads them from
        // this bank for each copy.
        name = other.name;
        version = other.version;
        programs.clear();
        copyProgramsFrom(other);
        prototype = other.prototype;
        currentProgramIndex = other.currentProgramIndex;
        metadata = other.metadata;
        descriptor = other.descriptor;
        readOnly = other.readOnly;
        file = other.file;
    }
    return *this;
}

void ProgramBank::copyProgramsFrom(const ProgramBank& other)
{
    programs.ensureCapacity(other.programs.size());
    for (const Program* program : other.programs)
    {
        auto* copy = new Program(*program);
        stamp(*copy);
        programs.add(copy);
    }
}

void ProgramBank::stampAll()
{
    for (Program* program : programs)
        stamp(*program);
}

void ProgramBank::setName(const String& newName)
{
    if (readOnly)
        return;
    name = newName;
    // The programs hold their own copies of the name and version, which would go stale without
    // this.
    stampAll();
}

void ProgramBank::setVersion(int newVersion)
{
    if (readOnly)
        return;
    version = newVersion;
    stampAll();
}

Program* ProgramBank::getProgram(int index) const
{
    return index >= 0 && index < programs.size() ? programs[index] : nullptr;
}

void ProgramBank::addProgram(const Program& program, bool select)
{
    // The copy and the lookup both come before the list changes, so the argument may be a program
    // this bank already holds, even the one being replaced. Without select the current index is
    // left alone.
    auto* copy = new Program(program);
    stamp(*copy);
    const int index = findProgram(program.getName());
    if (index >= 0)
        programs.set(index, copy);
    else
        programs.add(copy);
    if (select)
        currentProgramIndex = index >= 0 ? index : programs.size() - 1;
}

int ProgramBank::findProgram(const String& programName) const
{
    for (int i = 0; i < programs.size(); ++i)
        if (programs[i]->getName().equalsIgnoreCase(programName))
            return i;
    return -1;
}

int ProgramBank::removeProgram(int index)
{
    if (index < 0 || index >= programs.size())
        return currentProgramIndex;
    // With current index 2, removing program 0 or program 2 gives 1, and removing program 3 leaves
    // 2. Removing program 0 while it is current leaves 0, so the program that followed it becomes
    // current; if it was the last one, getCurrentProgram answers null.
    programs.remove(index);
    if ((index == currentProgramIndex && currentProgramIndex > 0) || index < currentProgramIndex)
        --currentProgramIndex;
    return currentProgramIndex;
}

void ProgramBank::removeCurrentProgram()
{
    removeProgram(currentProgramIndex);
}

void ProgramBank::sortPrograms()
{
    // Sorting moves the pointers but not the programs they point to, so the remembered pointer
    // finds the current program at its new place.
    const Program* current = getCurrentProgram();
    programs.sort(ProgramComparator::getInstance());
    currentProgramIndex = current != nullptr ? programs.indexOf(const_cast<Program*>(current)) : -1;
}

void ProgramBank::toJSON(Variant& object) const
{
    object.setProperty(nameMember, Variant(name));

    Variant application(Variant::TypeObject);
    application.setProperty(nameMember, Variant(descriptor->getModelName()));
    application.setProperty(vendorMember, Variant(descriptor->getVendor()));
    // This is the application's version; the bank's own version goes into the attributes below. On
    // reading, only the application's name is compared.
    application.setProperty(versionMember, Variant(descriptor->getVersionString(false)));
    object.setProperty(applicationMember, std::move(application));

    Variant attributes(Variant::TypeObject);
    attributes.setProperty(readOnlyMember, Variant(readOnly));
    attributes.setProperty(versionMember, Variant(static_cast<int32_t>(version)));
    object.setProperty(attributesMember, std::move(attributes));

    if (metadata.size() > 0)
        object.setProperty(metadataMember, metadataObject(metadata));

    Variant programArray(Variant::TypeArray);
    for (const Program* program : programs)
    {
        Variant element(Variant::TypeObject);
        program->toJSON(element);
        programArray.asArray().add(element);
    }
    object.setProperty(programsMember, std::move(programArray));
    // Written as held, even when it lies outside the programs; fromJSON brings it into range when
    // the bank is read back.
    object.setProperty(defaultProgramMember, Variant(static_cast<int32_t>(currentProgramIndex)));
}

// Checks come first: the name, version and programs are replaced only once no failure can follow,
// while the read-only flag and metadata may already have changed when a later check fails. Fields
// are assigned directly rather than through setName or setVersion, so a read-only bank can be read
// into as well.
Result ProgramBank::fromJSON(const Variant& object, MissingParameterHandler* handler)
{
    if (!object.isObject())
        return Result::failure("JSON root is not an Object.");
    const Variant& nameValue = object.getProperty(nameMember);
    if (!nameValue.isString())
        return Result::failure("Program Bank Name not valid.");
    const Variant& application = object.getProperty(applicationMember);
    if (!application.isObject())
        return Result::failure("Application object not present.");
    const Variant& applicationName = application.getProperty(nameMember);
    if (!applicationName.isString())
        return Result::failure("Application name not valid.");
    if (!applicationName.asString().equals(descriptor->getModelName()))
        return Result::failure("Application name doesn't match.");

    // Without an attributes object the version becomes 0 and the read-only flag keeps its value.
    int readVersion = 0;
    const Variant& attributes = object.getProperty(attributesMember);
    if (attributes.isObject())
    {
        const Variant& readOnlyValue = attributes.getProperty(readOnlyMember);
        if (readOnlyValue.isBool())
            readOnly = readOnlyValue.getBool();
        readVersion = attributes.getProperty(versionMember).getInt();
    }

    const Variant& metadataValue = object.getProperty(metadataMember);
    if (!metadataValue.isVoid())
    {
        if (!metadataValue.isObject())
            return Result::failure("Metadata object not valid.");
        // Keys read are put over the table already held; keys the file lacks stay in it.
        for (int i = 0; i < metadataValue.getNumProperties(); ++i)
            metadata.put(metadataValue.getPropertyName(i), metadataValue.getPropertyValue(i));
    }

    const Variant& programArray = object.getProperty(programsMember);
    if (!programArray.isVoid() && !programArray.isArray())
        return Result::failure("Error parsing programs array.");

    // Each stored program becomes a full copy of the prototype, so a few bytes of file could
    // otherwise ask for gigabytes. A bank beyond the limit is refused whole rather than cut, so
    // that saving it again cannot lose programs.
    if (programArray.isArray() && programArray.asArray().size() > maximumPrograms)
        return Result::failure("Too many programs.");

    name = nameValue.asString();
    version = readVersion;
    programs.clear();

    // A missing or empty array is a valid bank without programs, not an error.
    if (programArray.isVoid() || programArray.asArray().size() == 0)
    {
        currentProgramIndex = -1;
        return Result::success();
    }

    for (const Variant& element : programArray.asArray())
    {
        if (!element.isObject() || !element.hasProperty(nameMember))
            continue;
        // Starting from the prototype gives parameters that the stored program lacks the
        // prototype's values. An element that cannot be read is dropped and the rest are still
        // read.
        auto* program = new Program(prototype);
        if (program->fromJSON(element, handler).ok)
        {
            stamp(*program);
            programs.add(program);
        }
        else
            delete program;
    }

    // Later callers expect a valid index: an index outside the programs read (a damaged file,
    // or programs that were skipped) selects the first one.
    const Variant& defaultProgram = object.getProperty(defaultProgramMember);
    // If five programs are stored with default 4 and two are dropped, index 4 lies outside the
    // remaining three and becomes 0.
    currentProgramIndex = defaultProgram.isInt() ? defaultProgram.getInt() : 0;
    if (programs.size() == 0)
        currentProgramIndex = -1;
    else if (currentProgramIndex < 0 || currentProgramIndex >= programs.size())
        currentProgramIndex = 0;
    return Result::success();
}

File ProgramBank::getFileIn(const File& folder) const
{
    // A slash would otherwise act as a path separator: "Rock/Pop" gives "Rock_Pop.bank". An empty
    // name gives "_.bank".
    const String safeName = name.isNullOrEmpty() ? String("_") : name.replace('/', '_');
    return folder.getChildFile(safeName + ".bank");
}

String ProgramBank::toJSONText() const
{
    Variant object(Variant::TypeObject);
    toJSON(object);
    return JSON::toString(object);
}

Result ProgramBank::writeToFile(const File& target) const
{
    // The bytes as they are: a line feed inside a name must not turn into CR LF.
    return replaceFileWithBytes(target, toJSONText());
}

Result ProgramBank::writeToNewFile(const File& target) const
{
    // The text is complete before any file is created. The lambda holds it by reference, so it
    // must live until createNewFile returns.
    const String text = toJSONText();
    return createNewFile(target, [&text](OutputStream& stream)
                         { return stream.write(text.toUTF8(), text.getNumBytes(false)); });
}

Result ProgramBank::readFromFile(const File& source, MissingParameterHandler* handler)
{
    if (!source.exists())
        return Result::fromErrorNumber(ENOENT);
    if (!source.isRegularFile())
        return Result::fromErrorNumber(source.isDirectory() ? EISDIR : EINVAL);
    // Checked before the file is opened, and after the test for a regular file, since other kinds
    // need not report a meaningful size. The limit is inclusive: 64 << 20 is 67108864 bytes, and a
    // file of just that size is read.
    if (source.getSize() > maximumBankFileSize)
        return Result::fromErrorNumber(EFBIG);

    FileInputStream stream(source);
    if (!stream.getStatus().ok)
        return stream.getStatus();
    const String text = stream.readEntireStreamAsString();
    Variant object;
    const Result parsed = JSON::parse(text, object);
    if (!parsed.ok)
        return parsed;
    const Result read = fromJSON(object, handler);
    // Recorded only on success, so after a failed read the bank still names its earlier file.
    if (read.ok)
        file = source;
    return read;
}

} // namespace Pyrane
