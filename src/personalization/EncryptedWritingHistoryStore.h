#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SecureCredentialStore.h"
#include "core/WritingHistoryProviding.h"
#include "foundation/CoalescedWriter.h"
#include "foundation/Published.h"
#include "personalization/CredentialSealingKey.h"
#include "personalization/WritingHistoryStoring.h"
#include "platform/UserDefaults.h"

namespace quillora {

// A bounded history of texts the user wrote in other applications, kept on this machine
// only so that suggestions can imitate the user's phrasing. The switch lives in the user
// defaults (absent means on); the list in one file, the AES-256-GCM sealed box (nonce,
// ciphertext, tag, nothing else) of its compact JSON array, readable by the owner only.
// The list in memory is authoritative: record() changes it and returns, and the file is
// sealed and rewritten atomically on a background thread, once for all the samples of one
// turn of the main executor and always in order. flush() and the destructor wait for it.
//
// A file that exists but cannot be read, opened or decoded is never overwritten or removed:
// it is renamed to "<name>.unreadable" (or "<name>.unreadable.<n>"), the history starts empty
// and the problem is reported. When it cannot be renamed, the file is left as it is and changes
// stay in memory. When no sealing key can be had at start-up (a locked keyring), the file is
// left unread and changes wait in memory until keyringOpened(): the file is read then, and the
// samples recorded meanwhile join it. A write that fails (no key, a full disk) is reported once
// until a write works again; the next sample tries again.
// Reports name files and causes only, never the history's text; a failed write is reported
// on the writing thread.
//
// Main thread only.
class EncryptedWritingHistoryStore final : public WritingHistoryStoring, public WritingHistoryProviding {
public:
    using ProblemReporter = std::function<void(const std::string& message)>;

    static constexpr std::string_view enabledKey = "quilloraWritingHistoryEnabled";
    static constexpr std::string_view fileName = "writing-history.sealed.v1";
    // The credential-store key of the random sealing key.
    static constexpr std::string_view sealingKeyCredentialName = "writing-history-sealing-key";
    static constexpr size_t maximumEntries = 500;
    // Fewest characters of a stored text.
    static constexpr size_t minimumCharacters = 20;

    // "Quillora/History" in the user's data folder.
    static std::filesystem::path defaultFolder();
    // A random key kept in the credential store under sealingKeyCredentialName; `access` hears
    // when it cannot be had.
    static SealingKeyProvider makeEncryptionKeyProvider(const SecureCredentialStore& credentials,
                                                        std::shared_ptr<KeyringAccess> access = nullptr);

    // Reads the switch from `userDefaults` and loads `folder`/fileName. Problems go to
    // `reportProblem`, by default a line on standard error.
    EncryptedWritingHistoryStore(platform::UserDefaults& userDefaults, SealingKeyProvider keyProvider,
                                 std::filesystem::path folder = defaultFolder(), ProblemReporter reportProblem = {});
    ~EncryptedWritingHistoryStore() override;
    EncryptedWritingHistoryStore(const EncryptedWritingHistoryStore&) = delete;
    EncryptedWritingHistoryStore& operator=(const EncryptedWritingHistoryStore&) = delete;

    bool isEnabled() const override { return isEnabled_.value(); }
    // Delivers the switch on subscription and every change.
    foundation::Publisher<bool> isEnabledPublisher() const { return isEnabled_.publisher(); }
    // Publishes and stores a changed switch; an equal value does nothing. The history is kept
    // either way and handed out again once the switch is back on.
    void setEnabled(bool enabled);

    // With the switch on: the text with its secrets redacted and trimmed; when at least 20
    // characters remain, the entry of the same text and application gets the sample's date,
    // or a new entry is appended; past 500 entries only the newest 500 are kept (newest
    // first). Then the file is scheduled to be written.
    void record(const WritingHistorySample& sample) override;
    // Writes what is scheduled and waits; true when the history on disk is the one in memory.
    bool flush();
    // The user unlocked (or made) the keyring: a file left unread for want of the key is read
    // and merged with the samples recorded since, and what waited in memory is written.
    void keyringOpened();
    // Nothing with the switch off, else selectWritingHistorySamples over the entries.
    std::vector<std::string> recentSamples(const WritingHistoryQuery& query) override;

    const std::vector<WritingHistorySample>& entries() const { return entries_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    // Where an unreadable file found at start-up was moved.
    const std::optional<std::filesystem::path>& setAsideFile() const { return setAsideFile_; }

private:
    // The entries of the file; none when there is no file or it was set aside or left alone.
    std::optional<std::vector<WritingHistorySample>> load();
    // Keeps the newest maximumEntries entries.
    void trimToNewest();
    void setAside(std::string_view reason);
    void save();
    // On the writing thread.
    void write(const std::vector<WritingHistorySample>& entries);
    void report(const std::string& message) const;

    platform::UserDefaults& userDefaults_;
    SealingKeyProvider keyProvider_;
    ProblemReporter reportProblem_;
    std::filesystem::path fileURL_;
    foundation::Published<bool> isEnabled_{true};
    std::vector<WritingHistorySample> entries_;
    std::optional<std::filesystem::path> setAsideFile_;
    // The file found at start-up could not be read and stays where it is: never written.
    bool fileIsUntouchable_ = false;
    // ... because the sealing key could not be had: it is read once the keyring is opened.
    bool fileWaitsForKey_ = false;
    bool untouchableReported_ = false;
    bool lastWriteReported_ = false;  // writing thread only
    std::atomic<bool> lastWriteFailed_{false};
    foundation::CoalescedWriter writer_;  // last: flushed before the rest goes away
};

}  // namespace quillora
