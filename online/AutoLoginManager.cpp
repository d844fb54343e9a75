/*
 * Keeps three things in step: the account reported by the provider, the process's session record
 * and the enciphered session file. getInstance loads the file, runs a first check and only then
 * starts listening for account changes. Each check in ensureLoggedIn either returns early or
 * clears the record, renews the account token if necessary, logs in and saves. The mutex is held
 * for the whole check, network exchange included, so a second caller waits and then judges the
 * result of the first.
 */
#include "online/AutoLoginManager.h"

#include "core/AES.h"
#include "online/OutsideText.h"
#include "online/PrivateFiles.h"
#include "online/TokenClaims.h"
#include "online/VarnettaPluginInterface.h"
#include "online/VarnettaSession.h"

#include <cstring>

#include <juce_cryptography/juce_cryptography.h>

namespace
{
using Bytes = Pyrane::AES::Bytes;

// The null test keeps memcpy away from a buffer that could not be allocated.
Bytes bytesOf(const void* data, std::size_t size)
{
    Bytes bytes(static_cast<std::int64_t>(size));
    if (size > 0 && bytes.getData() != nullptr)
        std::memcpy(bytes.getData(), data, size);
    return bytes;
}

// Splits at every "|", keeping empty parts.
juce::StringArray partsOf(const juce::String& text)
{
    // "a|b||d" gives four parts, the third empty, and text without a bar gives one. Empty parts
    // must stay because loadSession finds its fields by position.
    juce::StringArray parts;
    juce::String rest = text;
    for (int bar = rest.indexOfChar('|'); bar >= 0; bar = rest.indexOfChar('|'))
    {
        parts.add(rest.substring(0, bar));
        rest = rest.substring(bar + 1);
    }
    parts.add(rest);
    return parts;
}
} // namespace

// std::make_shared cannot call the private constructor; a nested type can, and adds nothing else.
struct AutoLoginManager::MakeSharedEnabler : AutoLoginManager
{
    explicit MakeSharedEnabler(VarnettaPluginInterface& plugin) : AutoLoginManager(plugin) {}
};

std::shared_ptr<AutoLoginManager> AutoLoginManager::getInstance(VarnettaPluginInterface& plugin)
{
    static std::mutex creationLock;
    // Held weakly, so the manager dies with its last user and the next call builds a new one from
    // the file. creationLock stays held through the first sign-in, so a concurrent caller gets the
    // finished manager.
    static std::weak_ptr<AutoLoginManager> shared;
    const std::lock_guard<std::mutex> guard(creationLock);
    if (std::shared_ptr<AutoLoginManager> manager = shared.lock())
        return manager;
    std::shared_ptr<AutoLoginManager> manager = std::make_shared<MakeSharedEnabler>(plugin);
    // Loading comes first so that a stored session for the same account and product version spares
    // the login.
    manager->loadSession();
    manager->ensureLoggedIn(true);
    {
        const std::lock_guard<std::mutex> listeningGuard(manager->mutex);
        // From this call on, another thread may deliver a notification. Holding the mutex makes
        // its check wait until listening is set. weak_from_this needs an owning shared_ptr, so
        // this cannot move into the constructor.
        manager->provider->addListener(manager->weak_from_this());
        manager->listening = true;
    }
    shared = manager;
    return manager;
}

AutoLoginManager::AutoLoginManager(VarnettaPluginInterface& plugin)
    : settings(OnlineSettings::get()), client(plugin.getConfiguration()), provider(plugin.getAccountProvider())
{
}

AutoLoginManager::~AutoLoginManager()
{
    // The weak entry has expired by now, and removeListener drops expired entries along with the
    // one asked for.
    provider->removeListener(this);
}

std::string AutoLoginManager::sessionFilePath() const
{
    return client.getConfiguration().sessionFile.getFullPathName().toStdString();
}

juce::MemoryBlock AutoLoginManager::sessionFileKey() const
{
    // Without a configured key, the first 16 hex digits of the path's MD5 serve, which makes 16
    // bytes. Processes that use the same path thus arrive at the same key, and a file moved
    // elsewhere no longer deciphers.
    const juce::String key = settings.sessionFileKey.isNotEmpty()
                                 ? settings.sessionFileKey
                                 : juce::MD5(client.getConfiguration().sessionFile.getFullPathName().toUTF8())
                                       .toHexString()
                                       .substring(0, 16);
    return juce::MemoryBlock(key.toRawUTF8(), key.getNumBytesAsUTF8());
}

void AutoLoginManager::ensureLoggedIn(bool identityOnly, RequestCancellation* cancellation)
{
    const std::lock_guard<std::mutex> guard(mutex);
    VarnettaSession& session = VarnettaSession::getInstance();
    const juce::String accountEmail = provider->getEmail();
    const VarnettaSession::Fields current = session.get();
    const juce::String& productVersion = client.getConfiguration().productVersion;

    if (accountEmail.isEmpty())
    {
        if (current.email.isNotEmpty())
        {
            // The record has to be cleared before saveSession, which deletes the file when it
            // finds the session incomplete.
            session.clear();
            saveSession();
        }
        return;
    }

    const std::int64_t now = settings.wallClockMs();
    // These two tests apply to every check. An expired session therefore passes an identityOnly
    // check and is caught by the next full one.
    bool needed = accountEmail != current.email || current.productVersion != productVersion;
    if (!identityOnly)
        needed = needed || current.sessionToken.isEmpty() || current.subject.isEmpty() || current.email.isEmpty() ||
                 !isExpiryLaterThan(current.expiryMs, 3, now);
    // A missing user name forces a sign-in even when nothing else asks for one.
    if (current.userName.isNotEmpty() && !needed)
        return;

    // Cleared before the attempt, so a failed renewal or login leaves no session behind rather
    // than one of the previous account.
    session.clear();
    bool haveToken = true;
    if (!isTokenValidFor(provider->getAccountToken(), 5, now))
    {
        // Off the listeners meanwhile: a notification the renewal causes on this thread would
        // otherwise come back here while the mutex is held.
        if (listening)
            provider->removeListener(this);
        // notifyListeners checks registration again before each call, so the removal also counts
        // for a round of notifications already under way.
        haveToken = provider->renewAccountToken();
        if (listening)
            provider->addListener(weak_from_this());
    }
    if (haveToken)
    {
        VarnettaApiClient::LoginResult result;
        // The token is read again here because the renewal may have replaced it.
        if (client.login(provider->getAccountToken(), result, cancellation).wasOk())
        {
            session.setFromToken(result.sessionToken, accountEmail, result.userName);
            // Stored with the session so that a different product version later shows up as a
            // mismatch and signs in again.
            session.setProductVersion(productVersion);
        }
    }
    // Runs after failure too: the record is then incomplete and the old file goes away.
    saveSession();
}

// The check runs on the notifying thread, which may therefore wait for a whole login. Other codes
// are ignored.
void AutoLoginManager::onAccountNotification(int code)
{
    if (code == AccountProvider::accountChanged || code == AccountProvider::accountRenewed)
        ensureLoggedIn(true);
}

void AutoLoginManager::loadSession()
{
    std::string cipherText;
    // The cipher works on whole blocks, so a file of 100 bytes is refused and one of 96 goes on.
    // An early return leaves the record as it was, and the check that follows decides whether to
    // sign in.
    if (PrivateFiles::readRegularFile(sessionFilePath(), maxSessionFileBytes, cipherText) !=
            PrivateFiles::ReadOutcome::read ||
        cipherText.empty() || cipherText.size() % Pyrane::AES::blockSize != 0)
        return;
    const juce::MemoryBlock key = sessionFileKey();
    Bytes plain;
    Pyrane::AES::decryptECB(bytesOf(cipherText.data(), cipherText.size()), plain,
                            bytesOf(key.getData(), key.getSize()));
    juce::String text;
    // The deciphered bytes are judged by their content. The required bar also guarantees that
    // parts[1] exists below.
    if (plain.getSize() <= 0 ||
        !OutsideText::utf8ToText(reinterpret_cast<const char*>(plain.getData()),
                                 static_cast<std::size_t>(plain.getSize()), text) ||
        !text.containsChar('|'))
        return;
    const juce::StringArray parts = partsOf(text);
    VarnettaSession& session = VarnettaSession::getInstance();
    // The order is token, e-mail, product version, user name. A file with only the first two is
    // accepted, but its empty user name makes the next check sign in again.
    session.setFromToken(parts[0], parts[1], parts.size() > 3 ? parts[3] : juce::String());
    if (parts.size() > 2)
        session.setProductVersion(parts[2]);
}

void AutoLoginManager::saveSession()
{
    const VarnettaSession::Fields fields = VarnettaSession::getInstance().get();
    const std::string path = sessionFilePath();
    // Deleting the file keeps a later start from loading a session this process has given up.
    if (fields.sessionToken.isEmpty() || fields.subject.isEmpty() || fields.email.isEmpty())
    {
        PrivateFiles::removeFile(path);
        return;
    }
    // loadSession reads these fields by position, so the order must change in both places
    // together.
    const juce::String text =
        fields.sessionToken + "|" + fields.email + "|" + fields.productVersion + "|" + fields.userName;
    const juce::MemoryBlock key = sessionFileKey();
    Bytes cipherText;
    Pyrane::AES::encryptECB(bytesOf(text.toRawUTF8(), text.getNumBytesAsUTF8()), cipherText,
                            bytesOf(key.getData(), key.getSize()));
    // Without the file the session lives in memory only; nothing more is to be done about it.
    if (cipherText.getSize() > 0 &&
        PrivateFiles::createOwnerOnlyFolders(
            client.getConfiguration().sessionFile.getParentDirectory().getFullPathName().toStdString()))
        PrivateFiles::writeAtomically(path, cipherText.getData(), static_cast<std::size_t>(cipherText.getSize()));
}
