/*
 * Exercises Pyrane::File from path text to disk: normalising and expanding what the constructor is
 * given, splitting names and parents, then creating, removing and listing real entries. The tests
 * that read special folders or change the disk run on a fixture holding a temporary home folder,
 * while the pure text tests need none. Relative paths resolve against the process's working
 * directory, so their expected values are built at run time.
 */
#include <gtest/gtest.h>

#include "core/Array.h"
#include "core/File.h"
#include "tests/support/TempHome.h"

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using Pyrane::File;
using Pyrane::String;

namespace
{
// When getcwd fails, as for a path longer than the buffer, the result is empty, and "a/b" would
// then be expected as "/a/b".
std::string cwd()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string();
}

// The stream is a temporary, so the file is flushed and closed before the function returns. An
// existing file is emptied first.
void touch(const std::string& path, const std::string& content = {})
{
    std::ofstream(path, std::ios::binary) << content;
}

// googletest builds a new fixture object for each test, so no test sees entries another one left
// behind. The folder's path is known only at run time, which is why expectations start from
// home().
class FileInTempHome : public ::testing::Test
{
protected:
    std::string home() const { return temp.path().string(); }
    TempHome temp;
};
} // namespace

// Trailing slashes go, however many there are, but the root keeps its one. A leading "./" is
// dropped before the working directory is put in front.
TEST(File, NormalisesPaths)
{
    const struct
    {
        const char* in;
        std::string out;
    } cases[] = {
        {"/data/banks/", "/data/banks"},
        {"/data/banks///", "/data/banks"},
        {"/", "/"},
        {"/a/./b", "/a/./b"}, // inner dot parts are kept
        {"a/b", cwd() + "/a/b"},
        {"./a", cwd() + "/a"},
        {"", ""},
        {"x${home}", cwd() + "/x${home}"}, // a placeholder only counts at the very start
    };
    for (const auto& c : cases)
        EXPECT_EQ(File(c.in).getPath().toStdString(), c.out) << c.in;
    // A null string and an empty one both end as an empty path; a File built from nothing holds a
    // null one.
    EXPECT_TRUE(File(String::nullString).getPath().isEmpty());
    EXPECT_TRUE(File().getPath().isNull());
}

// Text that merely looks like a placeholder, through wrong case or an unknown name, is an ordinary
// relative path and gets the working directory in front.
TEST_F(FileInTempHome, ExpandsPlaceholdersToThisPlatformsFolders)
{
    const struct
    {
        const char* in;
        std::string out;
    } cases[] = {
        {"${home}", home()},
        {"${documents}", home() + "/Documents"},
        {"${documents}/QZV/Banks/", home() + "/Documents/QZV/Banks"},
        {"${user_application_data}", home() + "/.config"},
        {"${Documents}", cwd() + "/${Documents}"}, // placeholders are case-sensitive
        {"${nothing}/x", cwd() + "/${nothing}/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(File(c.in).getPath().toStdString(), c.out) << c.in;
    EXPECT_EQ(File::getSpecialLocation(File::commonDocumentsDirectory).getPath().toStdString(),
              home() + "/.local/share");
    // The closing brace is part of the match: without it the lookup answers -1, which
    // getSpecialLocation below turns into a null path, as it does for 16.
    EXPECT_EQ(File::getSpecialLocationType("${temp}"), File::tempDirectory);
    EXPECT_EQ(File::getSpecialLocationType("${temp"), -1);
    EXPECT_TRUE(File::getSpecialLocation(16).getPath().isNull());
    EXPECT_TRUE(File::getSpecialLocation(-1).getPath().isNull());
}

TEST_F(FileInTempHome, DocumentsFolderFollowsUserDirsFile)
{
    // The stream creates no folders, so this relies on .config already being there in the
    // temporary home.
    std::ofstream(home() + "/.config/user-dirs.dirs") << "# written by the desktop\n"
                                                      << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(File("${documents}/Banks").getPath().toStdString(), home() + "/Dokumente/Banks");
}

TEST_F(FileInTempHome, SpecialLocationCanBePointedElsewhere)
{
    File::setSpecialLocation(File::commonApplicationDataDirectory, String((home() + "/data").c_str()));
    EXPECT_EQ(File("${common_application_data}/Resources").getPath().toStdString(), home() + "/data/Resources");
    // The setting belongs to the class and not to a File object, so it would outlast this test; a
    // null string takes it back.
    File::setSpecialLocation(File::commonApplicationDataDirectory, String::nullString);
    EXPECT_NE(File("${common_application_data}").getPath().toStdString(), home() + "/data");
}

// A leading ".." takes one part off the base and stops at the root: four of them against the three
// parts of /a/b/c still give "/d". An absolute argument replaces the base, and ".hidden" is a
// name, not a dot part.
TEST(File, ChildFilesConsumeLeadingDotParts)
{
    const File base("/a/b/c");
    const struct
    {
        const char* relative;
        const char* out;
    } cases[] = {
        {"d", "/a/b/c/d"},   {"./d", "/a/b/c/d"},    {"../d", "/a/b/d"},
        {"../../d", "/a/d"}, {"..", "/a/b"},         {".hidden", "/a/b/c/.hidden"},
        {"/x/y", "/x/y"},    {"d/e/", "/a/b/c/d/e"}, {"../../../../d", "/d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base.getChildFile(c.relative).getPath().toStdString(), c.out) << c.relative;
}

// The extension starts at the last dot of the final part, so the dot in "/x.d/readme" does not
// count, nor does one that opens the name.
TEST(File, NamesExtensionsAndParents)
{
    EXPECT_EQ(File("/x/archive.tar.gz").getFileName(true).toStdString(), "archive.tar.gz");
    EXPECT_EQ(File("/x/archive.tar.gz").getFileName(false).toStdString(), "archive.tar");
    EXPECT_EQ(File("/x/.bashrc").getFileName(false).toStdString(), ".bashrc");
    EXPECT_EQ(File("/x/archive.tar.gz").getExtension(true).toStdString(), ".gz");
    EXPECT_EQ(File("/x/archive.tar.gz").getExtension(false).toStdString(), "gz");
    EXPECT_EQ(File("/x.d/readme").getExtension(true).toStdString(), "");
    EXPECT_EQ(File().getFileName(true).toStdString(), "<null>");
    EXPECT_EQ(File("/a/b").getParentDirectory().getPath().toStdString(), "/a");
    EXPECT_EQ(File("/a").getParentDirectory().getPath().toStdString(), "/");
    // The root is its own parent, so a loop that climbs upwards has to stop there itself.
    EXPECT_EQ(File("/").getParentDirectory().getPath().toStdString(), "/");
    EXPECT_TRUE(File("/a").isAbsolutePath());
    EXPECT_FALSE(File().isAbsolutePath());
}

// Paths are compared after normalising, hence the equal pair with a trailing slash. A File without
// a path equals nothing, not even another such File.
TEST(File, IdentityIsByteForByte)
{
    EXPECT_TRUE(File("/a/b") == File("/a/b/"));
    EXPECT_FALSE(File("/a/B") == File("/a/b"));
    EXPECT_FALSE(File() == File());
}

TEST_F(FileInTempHome, CreatesAndRemovesWithTheirResultTexts)
{
    // Neither "one" nor "two" exists yet: create() has to make the missing parents too.
    const File file(String((home() + "/one/two/bank.bank").c_str()));
    Pyrane::Result made = file.create();
    EXPECT_TRUE(made.ok);
    EXPECT_EQ(made.message.toStdString(), "OK");
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.getParentDirectory().existsAsDirectory());
    EXPECT_EQ(file.create().message.toStdString(), "File already exists");
    EXPECT_EQ(file.getParentDirectory().createDirectory().message.toStdString(), "Directory already exists");

    // A plain file in the way of a folder: the system's own message.
    const Pyrane::Result blocked = file.createDirectory();
    EXPECT_FALSE(blocked.ok);
    EXPECT_EQ(blocked.message.toStdString(), "File exists");
    // Here the plain file stands where the parent folder should be, and the message is the same as
    // for the folder itself.
    const Pyrane::Result below = file.getChildFile("x").create();
    EXPECT_FALSE(below.ok);
    EXPECT_EQ(below.message.toStdString(), "File exists");

    EXPECT_FALSE(file.getParentDirectory().remove().ok); // not empty
    EXPECT_TRUE(file.remove().ok);
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(file.remove().ok); // already gone
    EXPECT_EQ(File("/").createDirectory().message.toStdString(), "Directory already exists");
}

TEST_F(FileInTempHome, ListingSortsFoldersFirstThenNamesIgnoringCase)
{
    const std::string folder = home() + "/list";
    File(String(folder.c_str())).createDirectory();
    for (const char* name : {"b.bank", "A.bank", "c.txt"})
        touch(folder + "/" + name);
    for (const char* name : {"Zdir", "adir"})
        File(String((folder + "/" + name).c_str())).createDirectory();

    // A folder's entries come in no fixed order, so they are gathered and sorted before comparing.
    // The iterator also reports "." and "..", which are counted apart.
    Pyrane::Array<File> entries;
    auto iterator = File(String(folder.c_str())).getFileIterator();
    int dots = 0;
    while (iterator.hasNext())
    {
        const File entry = iterator.next();
        const String name = entry.getFileName(true);
        if (name.equals(String(".")) || name.equals(String("..")))
            ++dots;
        else
            entries.add(entry);
    }
    EXPECT_EQ(dots, 2);
    EXPECT_TRUE(iterator.next().getPath().isNull());
    // Byte order would put "Zdir" before "adir", since 'Z' is 90 and 'a' is 97.
    entries.sort(File::CaseInsensitiveTypeAndNameComparator::getInstance());
    std::vector<std::string> names;
    for (int i = 0; i < entries.size(); ++i)
        names.push_back(entries[i].getFileName(true).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"adir", "Zdir", "A.bank", "b.bank", "c.txt"}));
}

TEST_F(FileInTempHome, IteratorOverAMissingFolderHasNothing)
{
    auto iterator = File(String((home() + "/missing/also").c_str())).getFileIterator();
    EXPECT_FALSE(iterator.hasNext());
}

// existsAsFile accepts a FIFO, so code about to open a path needs the stricter isRegularFile:
// opening a FIFO for reading waits until a writer appears.
TEST_F(FileInTempHome, RegularFileCheckRefusesFoldersAndFifos)
{
    const std::string fifo = home() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    touch(home() + "/plain");
    EXPECT_FALSE(File(String(fifo.c_str())).isRegularFile());
    EXPECT_TRUE(File(String(fifo.c_str())).existsAsFile());
    EXPECT_FALSE(File(String(home().c_str())).isRegularFile());
    EXPECT_TRUE(File(String((home() + "/plain").c_str())).isRegularFile());
}
