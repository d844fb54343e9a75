/*
 * Checks that the linked SQLite really encrypts: a database written with a passphrase reopens with
 * it, fails without it or with another, and has no plain header on disk. SetUp writes and closes
 * the file, then each test opens it afresh or reads its bytes.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>
#include <string>

#include "tests/support/TempHome.h"

namespace
{
// 64 characters, like the usage database's passphrase.
const std::string passphrase = "p4ssphrase-0123456789-abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMN";

// Owns one connection from construction to destruction. A null key opens the file without any
// passphrase.
struct Database
{
    sqlite3* handle = nullptr;

    Database(const std::string& path, const std::string* key)
    {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        if (key != nullptr)
        {
            // Has to come before the first statement, which already needs the key to read the
            // file. A wrong passphrase is accepted here too and shows only when a statement runs.
            EXPECT_EQ(sqlite3_key(handle, key->data(), static_cast<int>(key->size())), SQLITE_OK);
        }
    }
    ~Database() { sqlite3_close(handle); }

    int exec(const std::string& sql) { return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr); }

    // First column of the first row, or the error text when the statement fails.
    std::string scalar(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return std::string("error: ") + sqlite3_errmsg(handle);
        // Stays empty when there is no row. The selected value must not be NULL, as it is assigned
        // as a C string.
        std::string result;
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        else if (step != SQLITE_DONE)
            result = std::string("error: ") + sqlite3_errmsg(handle);
        sqlite3_finalize(statement);
        return result;
    }
};

class EncryptedDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = (home.path() / "usage.dbvn").string();
        // Closed at the end of SetUp, so tests read from disk and not through this connection.
        Database db(path, &passphrase);
        ASSERT_EQ(db.exec("CREATE TABLE report (id INTEGER PRIMARY KEY, mUserEmail TEXT);"
                          "INSERT INTO report (mUserEmail) VALUES ('player@example.invalid');"),
                  SQLITE_OK);
    }

    TempHome home;
    std::string path;
};
} // namespace

TEST_F(EncryptedDatabase, ReopensWithItsPassphraseAndPassesIntegrityCheck)
{
    Database db(path, &passphrase);
    EXPECT_EQ(db.scalar("SELECT mUserEmail FROM report;"), "player@example.invalid");
    EXPECT_EQ(db.scalar("PRAGMA integrity_check;"), "ok");
}

TEST_F(EncryptedDatabase, KeepsTheExtensionsDefaultCipher)
{
    Database db(path, &passphrase);
    EXPECT_EQ(db.scalar("PRAGMA cipher;"), "chacha20");
}

TEST_F(EncryptedDatabase, CannotBeReadWithoutOrWithAnotherPassphrase)
{
    // Same length, shifted by one character, so only the content differs.
    const std::string other = passphrase.substr(1) + "x";
    const std::string* keys[] = {nullptr, &other};
    for (const std::string* key : keys)
    {
        Database db(path, key);
        const std::string result = db.scalar("SELECT mUserEmail FROM report;");
        // Finding the prefix at position 0 means that the statement failed.
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << (key ? "other passphrase" : "no passphrase") << ": " << result;
    }
}

TEST_F(EncryptedDatabase, FileHeaderIsNotPlainSqlite)
{
    std::ifstream file(path, std::ios::binary);
    std::string header(16, '\0');
    file.read(header.data(), 16);
    // The length is given because the 16th byte is a zero, where a plain C string would stop.
    EXPECT_NE(header, std::string("SQLite format 3\0", 16));
}
