#include "personalization/EncryptedWritingHistoryStore.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "foundation/Files.h"
#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "personalization/PersonalizationRecordJson.h"
#include "personalization/WritingHistorySampleSelection.h"
#include "text/SecretRedaction.h"

namespace quillora {

namespace files = foundation::files;
namespace text = foundation::text;
using foundation::Bytes;
using foundation::crypto::SymmetricKey;

std::filesystem::path EncryptedWritingHistoryStore::defaultFolder()
{
    return files::dataDirectory() / "Quillora" / "History";
}

SealingKeyProvider EncryptedWritingHistoryStore::makeEncryptionKeyProvider(const SecureCredentialStore& credentials,
                                                                           std::shared_ptr<KeyringAccess> access)
{
    return makeCredentialSealingKeyProvider(credentials, std::string(sealingKeyCredentialName), std::move(access));
}

EncryptedWritingHistoryStore::EncryptedWritingHistoryStore(platform::UserDefaults& userDefaults,
                                                           SealingKeyProvider keyProvider, std::filesystem::path folder,
                                                           ProblemReporter reportProblem)
    : userDefaults_(userDefaults), keyProvider_(std::move(keyProvider)), reportProblem_(std::move(reportProblem)),
      fileURL_(std::move(folder) / fileName),
      writer_([this]() -> foundation::Job { return [this, entries = entries_] { write(entries); }; })
{
    isEnabled_.set(userDefaults_.boolValue(enabledKey).value_or(true));
    if (std::optional<std::vector<WritingHistorySample>> loaded = load()) {
        entries_ = std::move(*loaded);
    }
}

EncryptedWritingHistoryStore::~EncryptedWritingHistoryStore() { writer_.flush(); }

std::optional<std::vector<WritingHistorySample>> EncryptedWritingHistoryStore::load()
{
    Bytes sealed;
    try {
        sealed = files::readFile(fileURL_);
    } catch (const files::FileError& error) {
        if (!error.isNotFound()) {
            setAside("could not be read (" + std::string(std::generic_category().message(error.errorNumber())) + ")");
        }
        return std::nullopt;
    }
    // On the main thread: read without asking the user (the provider never asks).
    const std::optional<SymmetricKey> key = keyProvider_();
    if (!key) {
        fileIsUntouchable_ = true;
        fileWaitsForKey_ = true;
        report("The sealing key is not available, so " + fileURL_.filename().string() +
               " was not read and will not be changed until the keyring is unlocked.");
        return std::nullopt;
    }
    fileIsUntouchable_ = false;
    fileWaitsForKey_ = false;
    std::optional<std::vector<WritingHistorySample>> decoded;
    try {
        decoded = personalizationJson::decodedList<WritingHistorySample>(foundation::crypto::open(sealed, *key));
    } catch (const foundation::crypto::CryptoError&) {
        setAside("could not be opened");
        return std::nullopt;
    }
    if (!decoded) {
        setAside("could not be decoded");
        return std::nullopt;
    }
    return decoded;
}

void EncryptedWritingHistoryStore::keyringOpened()
{
    foundation::assertMainThread();
    if (fileWaitsForKey_) {
        const std::optional<std::vector<WritingHistorySample>> loaded = load();
        if (fileWaitsForKey_ || fileIsUntouchable_) {
            return;  // still out of reach, or the file could not be moved aside
        }
        // What was recorded meanwhile is newer than the file: it joins it, an equal text of the
        // same application keeping the later date.
        std::vector<WritingHistorySample> merged = loaded.value_or(std::vector<WritingHistorySample>{});
        for (WritingHistorySample& sample : entries_) {
            const auto same = std::find_if(merged.begin(), merged.end(), [&](const WritingHistorySample& entry) {
                return entry.text == sample.text && entry.appBundleIdentifier == sample.appBundleIdentifier;
            });
            if (same == merged.end()) {
                merged.push_back(std::move(sample));
            } else {
                same->createdAt = std::max(same->createdAt, sample.createdAt);
            }
        }
        entries_ = std::move(merged);
        trimToNewest();
    }
    if (!entries_.empty()) {
        save();
    }
}

void EncryptedWritingHistoryStore::trimToNewest()
{
    if (entries_.size() > maximumEntries) {
        std::stable_sort(
            entries_.begin(), entries_.end(),
            [](const WritingHistorySample& a, const WritingHistorySample& b) { return a.createdAt > b.createdAt; });
        entries_.resize(maximumEntries);
    }
}

void EncryptedWritingHistoryStore::setAside(std::string_view reason)
{
    std::filesystem::path aside = fileURL_;
    aside += ".unreadable";
    std::error_code error;
    // exists() gives false, with the error set, when it cannot tell.
    for (int number = 2; std::filesystem::exists(aside, error); ++number) {
        aside = fileURL_;
        aside += ".unreadable." + std::to_string(number);
    }
    if (!error) {
        std::filesystem::rename(fileURL_, aside, error);
    }
    const std::string name = fileURL_.filename().string();
    if (error) {
        fileIsUntouchable_ = true;
        report("The writing history file " + name + " " + std::string(reason) +
               " and could not be moved aside; it is left as it is and changes will not be saved until the next "
               "start.");
        return;
    }
    setAsideFile_ = aside;
    report("The writing history file " + name + " " + std::string(reason) + "; it was kept as " +
           aside.filename().string() + ".");
}

void EncryptedWritingHistoryStore::setEnabled(bool enabled)
{
    foundation::assertMainThread();
    if (enabled == isEnabled_.value()) {
        return;
    }
    isEnabled_.set(enabled);
    userDefaults_.set(enabledKey, enabled);
}

void EncryptedWritingHistoryStore::record(const WritingHistorySample& sample)
{
    foundation::assertMainThread();
    if (!isEnabled_.value()) {
        return;
    }
    std::string trimmed = text::trim(redactingSecrets(sample.text, kPromptCredentialPlaceholder));
    if (text::characterCount(trimmed) < minimumCharacters) {
        return;
    }
    const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const WritingHistorySample& entry) {
        return entry.text == trimmed && entry.appBundleIdentifier == sample.appBundleIdentifier;
    });
    if (same != entries_.end()) {
        same->createdAt = sample.createdAt;
    } else {
        entries_.push_back({std::move(trimmed), sample.appBundleIdentifier, sample.createdAt});
    }
    trimToNewest();
    save();
}

std::vector<std::string> EncryptedWritingHistoryStore::recentSamples(const WritingHistoryQuery& query)
{
    foundation::assertMainThread();
    if (!isEnabled_.value()) {
        return {};
    }
    return selectWritingHistorySamples(entries_, query);
}

void EncryptedWritingHistoryStore::save()
{
    if (fileIsUntouchable_) {
        // Once is enough: every sample would say it again while the user types.
        if (!untouchableReported_) {
            report("A change to the writing history was not saved: " + fileURL_.filename().string() +
                   " could not be read at start-up.");
        }
        untouchableReported_ = true;
        return;
    }
    writer_.scheduleWrite();
}

void EncryptedWritingHistoryStore::write(const std::vector<WritingHistorySample>& entries)
{
    std::string problem;
    const std::optional<Bytes> json = personalizationJson::encodedList(entries);
    const std::optional<SymmetricKey> key = keyProvider_();
    if (!json || !key) {
        problem = "A change to the writing history was not saved: it could not be encoded or sealed.";
    } else {
        try {
            files::createDirectories(fileURL_.parent_path());
            files::writeFileAtomically(fileURL_, foundation::crypto::seal(*json, *key), {.userOnly = true});
        } catch (const files::FileError& error) {
            problem = "A change to the writing history was not saved: " + fileURL_.filename().string() +
                      " could not be written (" + std::generic_category().message(error.errorNumber()) + ").";
        }
    }
    lastWriteFailed_ = !problem.empty();
    if (!problem.empty() && !lastWriteReported_) {
        report(problem);
    }
    lastWriteReported_ = !problem.empty();
}

bool EncryptedWritingHistoryStore::flush()
{
    writer_.flush();
    return !fileIsUntouchable_ && !lastWriteFailed_;
}

void EncryptedWritingHistoryStore::report(const std::string& message) const
{
    if (reportProblem_) {
        reportProblem_(message);
    } else {
        std::cerr << "[WritingHistory] " << message << '\n';
    }
}

}  // namespace quillora
