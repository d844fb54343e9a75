#pragma once

#include "core/AbstractComparator.h"
#include "core/File.h"
#include "core/Uncopyable.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/Program.h"

namespace Pyrane
{

// A named, versioned list of programs with a current program and a prototype from which new
// and loaded programs start; the content of one bank file. Banks are values: a copy copies the
// prototype and every program. Program names compare ignoring case; every program held carries
// this bank's name and version. Message thread only.
//
// The current index may lie outside the programs (an emptied bank, an index read from a file):
// the program queries then answer null.
class ProgramBank
{
public:
    // Stands in for the bank name "Default" where a restored program carries it.
    static const String& getDefaultName();

    // The most programs a bank file may hold.
    static constexpr int maximumPrograms = 4096;

    // Orders programs by name, ignoring case.
    class ProgramComparator : public AbstractComparator<Program*>,
                              public Singleton<ProgramComparator>,
                              public Uncopyable
    {
    public:
        int compare(Program* const& a, Program* const& b) const override;
        bool equals(Program* const& a, Program* const& b) const override;
    };

    // The version is the descriptor's version code; the bank holds one copy of the prototype.
    ProgramBank(const String& name, const Program& prototype, const ApplicationDescriptor& descriptor);
    // The prototype is a "Default" program of the descriptor's placeholder parameters.
    ProgramBank(const String& name, const ApplicationDescriptor& descriptor);
    ProgramBank(const ProgramBank& other);
    ProgramBank& operator=(const ProgramBank& other);

    // Names equal ignoring case.
    bool operator==(const ProgramBank& other) const { return name.equalsIgnoreCase(other.name); }

    const String& getName() const noexcept { return name; }
    // Renames the bank and restamps its programs; ignored when read-only.
    void setName(const String& newName);
    int getVersion() const noexcept { return version; }
    // Re-versions the bank and restamps its programs; ignored when read-only.
    void setVersion(int newVersion);
    const ApplicationDescriptor& getDescriptor() const noexcept { return *descriptor; }
    const Program& getPrototype() const noexcept { return prototype; }
    bool isReadOnly() const noexcept { return readOnly; }
    void setReadOnly(bool flag) noexcept { readOnly = flag; }

    int getNumPrograms() const noexcept { return programs.size(); }
    // Null outside the programs.
    Program* getProgram(int index) const;
    Program* getCurrentProgram() const { return getProgram(currentProgramIndex); }
    int getCurrentProgramIndex() const noexcept { return currentProgramIndex; }
    // Stored as given.
    void setCurrentProgramIndex(int index) noexcept { currentProgramIndex = index; }

    // A stamped copy replaces the program of the same name, or is appended; select makes it
    // current.
    void addProgram(const Program& program, bool select);
    bool containsProgram(const String& programName) const { return findProgram(programName) >= 0; }
    // -1 for a null name or no match.
    int findProgram(const String& programName) const;
    // Returns the current index afterwards; an index outside the programs changes nothing.
    int removeProgram(int index);
    void removeCurrentProgram();
    // By name ignoring case, not stable; the current program stays current (-1 when there was
    // none).
    void sortPrograms();

    // The file the bank was read from (or that its owner wrote it as); empty for a bank of no
    // file. Kept apart from the name, which need not match the file's.
    const File& getFile() const noexcept { return file; }
    void setFile(const File& newFile) { file = newFile; }

    HashMap<String, Variant>& getMetadata() noexcept { return metadata; }
    const HashMap<String, Variant>& getMetadata() const noexcept { return metadata; }

    // The bank object of a bank file.
    void toJSON(Variant& object) const;
    // Reads a bank object over this bank, whose prototype and descriptor are set; a failure
    // may leave it partly read. More than maximumPrograms programs are refused. The current
    // index read is brought into the programs read (0), or -1 when there are none.
    Result fromJSON(const Variant& object, MissingParameterHandler* handler = nullptr);

    // The bank's file in a folder: its name with ".bank", a name that would leave the folder
    // made harmless.
    File getFileIn(const File& folder) const;
    // Replaces the file atomically with the bank's JSON text.
    Result writeToFile(const File& file) const;
    // Writes the bank's JSON text as a new file; fails with EEXIST when anything is at file.
    Result writeToNewFile(const File& file) const;
    // Reads a bank file (a regular file of bounded size) into this bank, which then records it.
    Result readFromFile(const File& file, MissingParameterHandler* handler = nullptr);

private:
    void stamp(Program& program) const { program.setBankNameAndVersion(name, version); }
    void stampAll();
    void copyProgramsFrom(const ProgramBank& other);
    String toJSONText() const;

    String name;
    int version;
    OwnedPointersArray<Program> programs;
    Program prototype;
    int currentProgramIndex = 0;
    HashMap<String, Variant> metadata{16, 0.75f};
    const ApplicationDescriptor* descriptor;
    bool readOnly = false;
    File file;
};

} // namespace Pyrane
