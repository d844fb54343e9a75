#include <gtest/gtest.h>

#include "tests/online/UsageTestSupport.h"

#include <algorithm>

using OnlineTest::eventually;
using UsageTest::Database;
using UsageTest::passphrase;

namespace
{
class UsageProcesses : public UsageTest::Fixture
{
};
} // namespace

TEST_F(UsageProcesses, TwoProcessesSendEveryRowOnceBetweenThem)
{
    // Both sign in with the same account and upload the rows of its e-mail, whoever made them.
    constexpr int rows = 60;
    ChildProcess first({PYRANE_USAGE_REPORTER, "report", std::to_string(rows), "1000000", UsageTest::email});
    ChildProcess second({PYRANE_USAGE_REPORTER, "report", std::to_string(rows), "2000000", UsageTest::email});
    ASSERT_EQ(first.readLine(), "reported");
    ASSERT_EQ(second.readLine(), "reported");
    first.writeLine("go");
    second.writeLine("go");

    std::vector<std::int64_t> expected;
    for (int i = 0; i < rows; ++i)
    {
        expected.push_back(1000000 + i);
        expected.push_back(2000000 + i);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::int64_t> sent;
    Database db(databasePath(), passphrase());
    // The server holds a batch before its sender has heard the answer and removed the rows; a
    // process stopped in between keeps them for its next start. So both wait for the rows to go.
    std::string closedLeft;
    ASSERT_TRUE(eventually(
        [&]
        {
            sent = uploadedRows();
            if (sent.size() < expected.size())
                return false;
            closedLeft = db.scalar("SELECT COUNT(*) FROM report WHERE mEntryState = 2");
            return closedLeft == "0";
        }))
        << sent.size() << " rows sent, " << closedLeft << " closed rows left";
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);

    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, expected); // none twice, none lost
    // What is left are the two rows each process closed when it stopped.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM report"), "2");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM report WHERE mEntryState = 2"), "2");
}
