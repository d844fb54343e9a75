#include <gtest/gtest.h>

#include "online/AutoLoginManager.h"
#include "online/ProfileImageCache.h"
#include "online/ReportHandler.h"
#include "online/VarnettaManager.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ServiceServer.h"
#include "tests/support/TempHome.h"

namespace
{
class OnlineObjects : public ::testing::Test
{
protected:
    void SetUp() override { OnlineTest::writeOverride(home.path(), server.baseUrl()); }

    std::unique_ptr<VarnettaManager> makeManager(std::vector<juce::String>* emails = nullptr)
    {
        return std::make_unique<VarnettaManager>(std::make_unique<VarnettaPluginImpl>(nullptr),
                                                 [emails](const juce::String& email)
                                                 {
                                                     if (emails != nullptr)
                                                         emails->push_back(email);
                                                 });
    }

    TempHome home;
    OnlineTest::ScopedSettings settings;
    ServiceServer server;
};
} // namespace

TEST_F(OnlineObjects, TwoProcessorsShareTheKeeperAndTheCacheButNotTheirManagers)
{
    auto first = makeManager();
    auto second = makeManager();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getAutoLoginManager(), second->getAutoLoginManager());
    EXPECT_EQ(first->getProfileImageCache(), second->getProfileImageCache());
    EXPECT_EQ(first->getReportHandler(), second->getReportHandler());
    EXPECT_NE(&first->getClient().getConfiguration(), &second->getClient().getConfiguration());
    EXPECT_NE(&first->getClient().getConfiguration(), &first->getAutoLoginManager()->getClient().getConfiguration());
    EXPECT_TRUE(first->getProfileImageCache()->getImage("anyone").isNull());

    // The last one to let go ends them; the next processor makes new ones.
    const std::weak_ptr<AutoLoginManager> keeper = first->getAutoLoginManager();
    const std::weak_ptr<ProfileImageCache> cache = first->getProfileImageCache();
    const std::weak_ptr<ReportHandler> handler = first->getReportHandler();
    first.reset();
    EXPECT_FALSE(keeper.expired());
    EXPECT_FALSE(handler.expired());
    second.reset();
    EXPECT_TRUE(keeper.expired());
    EXPECT_TRUE(cache.expired());
    EXPECT_TRUE(handler.expired());
}

TEST_F(OnlineObjects, NobodySignedInByDefault)
{
    std::vector<juce::String> emails;
    const auto manager = makeManager(&emails);
    EXPECT_EQ(emails, std::vector<juce::String>{juce::String()});
    EXPECT_TRUE(manager->getAccountProvider()->getEmail().isEmpty());
    EXPECT_FALSE(manager->getAccountProvider()->renewAccountToken());
    EXPECT_TRUE(server.records().requests.empty()); // nobody to sign in
}

TEST_F(OnlineObjects, EachManagerHandsOnTheAccountsEmailAtOnceAndAfterEveryNotification)
{
    server.script("/v1/login_v2", {{401, {}, "{}"}});
    OnlineTest::ScopedAccount account("player@example.com", OnlineTest::tokenExpiringAt(4000000000000));
    std::vector<juce::String> firstEmails, secondEmails;
    auto first = makeManager(&firstEmails);
    auto second = makeManager(&secondEmails);
    account->change("other@example.com", account->getAccountToken());
    EXPECT_EQ(firstEmails, (std::vector<juce::String>{"player@example.com", "other@example.com"}));
    EXPECT_EQ(secondEmails, (std::vector<juce::String>{"player@example.com", "other@example.com"}));

    // A manager that is gone hears nothing more; the other one still does.
    first.reset();
    account->change("", "", AccountProvider::accountRenewed);
    EXPECT_EQ(firstEmails.size(), 2u);
    EXPECT_EQ(secondEmails.back(), "");
}
