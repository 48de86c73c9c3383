#include "platform/linux/AppcastSoftwareUpdater.h"

#include "foundation/Files.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "support/LoopbackHttpServer.h"
#include "support/SelfSignedCertificate.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillora::platform {

void PrintTo(const ModalAlert& alert, std::ostream* out)
{
    *out << "\"" << alert.messageText << "\" / \"" << alert.informativeText << "\" [";
    for (const std::string& button : alert.buttons) {
        *out << " " << button;
    }
    *out << " ]";
}

namespace {

namespace fs = std::filesystem;
using quillora::testing::LoopbackHttpServer;

std::string readAll(const fs::path& path)
{
    const foundation::Bytes bytes = foundation::files::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Keeps what it is handed, as the install hand-off would take it.
class RecordingHandOff final : public UpdateHandOff {
public:
    HandOffOutcome outcome = HandOffOutcome::installed;
    std::vector<std::string> installed;

    HandOffOutcome install(const fs::path& verifiedFile, SoftwareUpdaterDelegate*) override
    {
        installed.push_back(readAll(verifiedFile));
        return outcome;
    }
};

struct FeedItem {
    std::string version = "11";
    std::string shortVersion = "1.5";
    std::string url;
    std::optional<std::uint64_t> length;
    std::optional<std::string> signature;
    std::optional<std::string> os;
};

std::string feedOf(const std::vector<FeedItem>& items)
{
    std::string feed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Quillora</title>)";
    for (const FeedItem& item : items) {
        feed += "<item><title>Quillora " + item.shortVersion + "</title><sparkle:version>" + item.version +
                "</sparkle:version><sparkle:shortVersionString>" + item.shortVersion + "</sparkle:shortVersionString>";
        if (item.os) {
            feed += "<sparkle:os>" + *item.os + "</sparkle:os>";
        }
        feed += "<enclosure url=\"" + item.url + "\" type=\"application/octet-stream\"";
        if (item.length) {
            feed += " length=\"" + std::to_string(*item.length) + "\"";
        }
        if (item.signature) {
            feed += " sparkle:edSignature=\"" + *item.signature + "\"";
        }
        feed += "/></item>";
    }
    return feed + "</channel></rss>";
}

std::string base64(const unsigned char* data, std::size_t size)
{
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

// Public: the table of faults arranges each case through the fixture.
class AppcastSoftwareUpdaterTest : public ::testing::Test {
public:
    static constexpr const char* kUpdate = "the new program, version 1.5\n";

    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        std::string pattern = (fs::path(::testing::TempDir()) / "quillora-updater-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        certificate_ = quillora::testing::SelfSignedCertificate::make(folder_);
        server_.emplace(LoopbackHttpServer::TlsIdentity{certificate_.certificatePath.string(),
                                                        certificate_.privateKeyPath.string()});
        crypto_sign_keypair(publicKey_, secretKey_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string signatureOf(const std::string& contents) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(contents.data()),
                             contents.size(), secretKey_);
        return base64(signature, sizeof signature);
    }
    FeedItem signedItem(const std::string& contents) const
    {
        return {.url = server_->url("/Quillora-1.5.AppImage"),
                .length = contents.size(),
                .signature = signatureOf(contents)};
    }
    void serveFeed(const std::vector<FeedItem>& items)
    {
        server_->route("GET", "/appcast.xml", LoopbackHttpServer::Reply{.body = feedOf(items)});
    }
    void serveUpdate(const std::string& contents, LoopbackHttpServer::Delivery delivery = {})
    {
        server_->serveFile("/Quillora-1.5.AppImage", {.contents = contents, .delivery = delivery});
    }

    std::shared_ptr<AppcastSoftwareUpdater> makeUpdater()
    {
        ApplicationBundle bundle;
        bundle.infoDictionary = {
            {"SUFeedURL", feedURL_.value_or(server_->url("/appcast.xml"))},
            {"SUPublicEDKey", publicKeyText_.value_or(base64(publicKey_, sizeof publicKey_))},
            {"CFBundleVersion", std::string("10")},
            {"CFBundleShortVersionString", std::string("1.4")},
        };
        AppcastSoftwareUpdater::Configuration configuration{
            .bundle = bundle,
            .updatesDirectory = folder_ / "Updates",
            .transferTimeLimit = 20,
            .feedSizeLimit = feedSizeLimit_,
        };
        if (trustsCertificate_) {
            configuration.sessionOptions.additionallyTrustedCertificate = certificate_.certificatePath;
        }
        configuration.sessionOptions.timeoutCeiling = 10;
        auto updater = AppcastSoftwareUpdater::create(configuration, alerts_, handOff_);
        updater->start({});
        return updater;
    }

    // Runs one check, answering its alerts in turn (the first button when no answer is left);
    // checks that can-check is false throughout and true after. Returns the alerts shown.
    std::vector<ModalAlert> runCheck(std::vector<std::size_t> answers = {})
    {
        const auto updater = makeUpdater();
        std::vector<bool> reported;
        const foundation::Subscription observation =
            updater->observeCanCheckForUpdates([&](bool canCheck) { reported.push_back(canCheck); });
        const std::size_t before = alerts_.alerts().size();
        updater->checkForUpdates();
        EXPECT_FALSE(updater->canCheckForUpdates());
        for (std::size_t answered = 0;; ++answered) {
            EXPECT_TRUE(
                executor_.runUntil([&] { return alerts_.openCount() > 0 || updater->canCheckForUpdates(); }, 20.0));
            if (alerts_.openCount() == 0) {
                break;
            }
            EXPECT_FALSE(updater->canCheckForUpdates());
            alerts_.dismiss(answered < answers.size() ? answers[answered] : 0);
        }
        EXPECT_EQ(reported, (std::vector<bool>{true, false, true}));
        return {alerts_.alerts().begin() + static_cast<std::ptrdiff_t>(before), alerts_.alerts().end()};
    }

    std::vector<std::string> leftInUpdates() const
    {
        std::vector<std::string> names;
        if (fs::exists(folder_ / "Updates")) {
            for (const auto& entry : fs::directory_iterator(folder_ / "Updates")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    foundation::VirtualTimeExecutor executor_;
    fs::path folder_;
    quillora::testing::SelfSignedCertificate certificate_;
    std::optional<LoopbackHttpServer> server_;
    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES]{};
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES]{};
    ScriptedModalAlerts alerts_;
    RecordingHandOff handOff_;
    std::optional<std::string> feedURL_;
    std::optional<std::string> publicKeyText_;
    std::uint64_t feedSizeLimit_ = 64 * 1024;
    bool trustsCertificate_ = true;
};

TEST_F(AppcastSoftwareUpdaterTest, ASignedNewerUpdateIsHandedOffAsServed)
{
    serveFeed({signedItem(kUpdate), {.version = "9", .shortVersion = "1.3", .url = server_->url("/old")}});
    serveUpdate(kUpdate);

    const std::vector<ModalAlert> alerts = runCheck({0});

    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "A New Version of Quillora Is Available");
    EXPECT_EQ(alerts[0].informativeText, "Quillora 1.5 is available; you have 1.4.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{"Install Now", "Later"}));
    EXPECT_EQ(handOff_.installed, std::vector<std::string>{kUpdate});
    EXPECT_TRUE(leftInUpdates().empty());
}

TEST_F(AppcastSoftwareUpdaterTest, LaterDownloadsNothing)
{
    serveFeed({signedItem(kUpdate)});
    serveUpdate(kUpdate);
    EXPECT_EQ(runCheck({1}).size(), 1u);
    EXPECT_TRUE(server_->requests("/Quillora-1.5.AppImage").empty());
    EXPECT_TRUE(handOff_.installed.empty());
}

TEST_F(AppcastSoftwareUpdaterTest, UnverifiedUpdatesAreRefused)
{
    struct Case {
        const char* name;
        std::function<FeedItem(FeedItem)> change;
        std::string served;
        std::string message;
    };
    std::string tampered = kUpdate;
    tampered[4] ^= 0x01;
    const std::vector<Case> cases = {
        {"one byte changed after signing", [](FeedItem item) { return item; }, tampered,
         "The signature of Quillora 1.5 does not match; the update was not installed."},
        {"no signature",
         [](FeedItem item) {
             item.signature.reset();
             return item;
         },
         kUpdate, "Quillora 1.5 is not signed and was not installed."},
        {"signed by another key",
         [](FeedItem item) {
             unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
             unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
             crypto_sign_keypair(otherPublic, otherSecret);
             unsigned char signature[crypto_sign_BYTES];
             crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(kUpdate),
                                  std::strlen(kUpdate), otherSecret);
             item.signature = base64(signature, sizeof signature);
             return item;
         },
         kUpdate, "The signature of Quillora 1.5 does not match; the update was not installed."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        serveFeed({testCase.change(signedItem(kUpdate))});
        serveUpdate(testCase.served);
        const std::vector<ModalAlert> alerts = runCheck({0});
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[1], (ModalAlert{"Update Failed", testCase.message, {"OK"}}));
        EXPECT_TRUE(handOff_.installed.empty());
        EXPECT_TRUE(leftInUpdates().empty());
    }
}

TEST_F(AppcastSoftwareUpdaterTest, FeedAndDownloadFaultsEndWithAMessage)
{
    struct Case {
        const char* name;
        std::function<void(AppcastSoftwareUpdaterTest&)> arrange;
        std::string message;
    };
    const std::string update = kUpdate;
    const std::vector<Case> cases = {
        {"a feed address that is not HTTPS",
         [](AppcastSoftwareUpdaterTest& test) {
             test.feedURL_ = "http://127.0.0.1:" + std::to_string(test.server_->port()) + "/appcast.xml";
         },
         "The update feed address is not an HTTPS address."},
        {"an unreachable server",
         [](AppcastSoftwareUpdaterTest& test) { test.feedURL_ = test.server_->unreachableURL("/appcast.xml"); },
         "The update server could not be reached."},
        {"a feed that is not there",
         [](AppcastSoftwareUpdaterTest& test) { test.feedURL_ = test.server_->url("/missing.xml"); },
         "The update server answered with status 404."},
        {"a feed that is not XML",
         [](AppcastSoftwareUpdaterTest& test) {
             test.server_->route("GET", "/appcast.xml", LoopbackHttpServer::Reply{.body = "{\"not\": \"xml\"}"});
         },
         "The update feed could not be read."},
        {"a feed over its limit",
         [&](AppcastSoftwareUpdaterTest& test) {
             test.serveFeed({test.signedItem(update)});
             test.feedSizeLimit_ = 100;
         },
         "The update feed is larger than 100 bytes."},
        {"an enclosure that is not HTTPS",
         [&](AppcastSoftwareUpdaterTest& test) {
             FeedItem item = test.signedItem(update);
             item.url = "http://127.0.0.1:" + std::to_string(test.server_->port()) + "/Quillora-1.5.AppImage";
             test.serveFeed({item});
         },
         "The download address of Quillora 1.5 is not an HTTPS address."},
        {"a download cut short",
         [&](AppcastSoftwareUpdaterTest& test) {
             test.serveFeed({test.signedItem(update)});
             test.serveUpdate(update, {.cutAfter = 5});
         },
         "The download ended before it was complete."},
        {"a download shorter than its length",
         [&](AppcastSoftwareUpdaterTest& test) {
             FeedItem item = test.signedItem(update);
             item.length = update.size() + 5;
             test.serveFeed({item});
             test.serveUpdate(update);
         },
         "The download of Quillora 1.5 has 29 bytes instead of 34."},
        {"a download longer than its length",
         [&](AppcastSoftwareUpdaterTest& test) {
             FeedItem item = test.signedItem(update);
             item.length = update.size() - 5;
             test.serveFeed({item});
             test.serveUpdate(update);
         },
         "The download of Quillora 1.5 is larger than announced."},
        {"a server certificate the client was not told to trust",
         [&](AppcastSoftwareUpdaterTest& test) {
             test.serveFeed({test.signedItem(update)});
             test.trustsCertificate_ = false;
         },
         "A secure connection to the update server could not be made."},
        {"a public key that is not 32 bytes",
         [](AppcastSoftwareUpdaterTest& test) { test.publicKeyText_ = "c2hvcnQ="; },
         "The update key of this build is not a valid Ed25519 public key."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        feedURL_.reset();
        publicKeyText_.reset();
        feedSizeLimit_ = 64 * 1024;
        trustsCertificate_ = true;
        server_->route("GET", "/appcast.xml", LoopbackHttpServer::Reply{.status = 500});
        testCase.arrange(*this);
        const std::vector<ModalAlert> alerts = runCheck({0});
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back(), (ModalAlert{"Update Failed", testCase.message, {"OK"}}));
        EXPECT_TRUE(handOff_.installed.empty());
        EXPECT_TRUE(leftInUpdates().empty());
    }
}

TEST_F(AppcastSoftwareUpdaterTest, NothingNewerIsUpToDate)
{
    for (const std::vector<FeedItem>& items :
         {std::vector<FeedItem>{}, std::vector<FeedItem>{{.version = "10", .url = server_->url("/same")}},
          std::vector<FeedItem>{{.version = "12", .url = server_->url("/mac"), .os = "macos"}}}) {
        serveFeed(items);
        const std::vector<ModalAlert> alerts = runCheck();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], (ModalAlert{"Quillora Is Up to Date", "Quillora 1.4 is the newest version.", {"OK"}}));
    }
    EXPECT_TRUE(handOff_.installed.empty());
}

TEST_F(AppcastSoftwareUpdaterTest, AProgramThatCannotBeReplacedLeavesTheVerifiedFile)
{
    serveFeed({signedItem(kUpdate)});
    serveUpdate(kUpdate);
    handOff_.outcome = HandOffOutcome::programNotWritable;

    const std::vector<ModalAlert> alerts = runCheck({0});

    const fs::path kept = folder_ / "Updates" / "Quillora-1.5";
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].messageText, "Update Not Installed");
    EXPECT_NE(alerts[1].informativeText.find(kept.string()), std::string::npos) << alerts[1].informativeText;
    EXPECT_EQ(readAll(kept), kUpdate);
}

TEST_F(AppcastSoftwareUpdaterTest, ATransferPastItsTimeLimitIsAbandoned)
{
    serveFeed({signedItem(kUpdate)});
    // The server sends a few bytes of the update and then nothing more.
    serveUpdate(kUpdate, {.pauseAfter = 5});
    const auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(executor_.runUntil([&] { return alerts_.openCount() > 0; }, 20.0));
    alerts_.dismiss(0);
    // The server holds the rest of the update.
    ASSERT_TRUE(executor_.runUntil([&] { return server_->heldAnswers() > 0; }, 20.0));

    // Within its time limit the stalled transfer is left running.
    executor_.advance(19);
    EXPECT_EQ(alerts_.openCount(), 0u);
    EXPECT_FALSE(updater->canCheckForUpdates());

    // The limit ends it at once, well before the connection's own idle time-out (10 s of real
    // time here) could.
    executor_.advance(1);
    ASSERT_TRUE(executor_.runUntil([&] { return alerts_.openCount() > 0; }, 5.0));
    EXPECT_EQ(alerts_.alerts().back(),
              (ModalAlert{"Update Failed", "The update server did not answer in time.", {"OK"}}));
    alerts_.dismiss(0);
    EXPECT_TRUE(executor_.runUntil([&] { return updater->canCheckForUpdates(); }, 20.0));
    EXPECT_TRUE(handOff_.installed.empty());
    EXPECT_TRUE(leftInUpdates().empty());
}

}  // namespace
}  // namespace quillora::platform
