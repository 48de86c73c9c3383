#include <gtest/gtest.h>

#include <fstream>

#include "foundation/ProcessInfo.h"
#include "local_models/BundledRuntimeLocator.h"
#include "local_models/BundledRuntimeLocatorError.h"
#include "local_models/DownloadableRuntimeModel.h"
#include "platform/Locale.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

const std::string kQwen08 = "Qwen3.5-0.8B-Base.i1-Q6_K.gguf";

class BundledRuntimeLocatorTest : public ::testing::Test {
protected:
    // A file that starts with the GGUF magic and has the given size.
    fs::path model(const std::string& name, uintmax_t size = 64)
    {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << "GGUF";
        fs::resize_file(path, size);
        return path;
    }

    fs::path file(const std::string& name, std::string_view contents)
    {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    LlamaRuntimeConfiguration configuration(std::vector<std::string> preferred = {}) const
    {
        LlamaRuntimeConfiguration result;
        result.runtimeDirectoryPath = folder.string();
        result.preferredModelNames = std::move(preferred);
        return result;
    }

    std::vector<std::string> installedNames(std::vector<std::string> preferred = {}) const
    {
        std::vector<std::string> names;
        for (const auto& option : BundledRuntimeLocator{}.installedModels(configuration(std::move(preferred)))) {
            EXPECT_EQ(option.url, folder / option.filename);
            names.push_back(option.filename);
        }
        return names;
    }

    template <class Call>
    static BundledRuntimeLocatorError locatorErrorOf(Call call)
    {
        try {
            call();
        } catch (const BundledRuntimeLocatorError& error) {
            return error;
        }
        ADD_FAILURE() << "no locator error";
        return BundledRuntimeLocatorError::modelMissing("");
    }

    TemporaryDirectory temporary;
    const fs::path folder = temporary / "runtime";

    void SetUp() override { fs::create_directory(folder); }
};

TEST_F(BundledRuntimeLocatorTest, DefaultFolderIsInTheApplicationDataFolderUnderTheBundleName)
{
    const testing::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", temporary.path().string());
    const fs::path standard = temporary / "Quillora" / "LlamaRuntime";
    EXPECT_EQ(BundledRuntimeLocator::applicationSupportRuntimeDirectory({}), standard);
    EXPECT_EQ(
        BundledRuntimeLocator::applicationSupportRuntimeDirectory({.infoDictionary = {{"CFBundleName", "Other"}}}),
        temporary / "Other" / "LlamaRuntime");
    // A name that is not text counts as none.
    EXPECT_EQ(BundledRuntimeLocator::applicationSupportRuntimeDirectory({.infoDictionary = {{"CFBundleName", true}}}),
              standard);

    const BundledRuntimeLocator locator;
    using Candidate = BundledRuntimeLocator::RuntimeCandidate;
    LlamaRuntimeConfiguration configuration;
    EXPECT_EQ(locator.runtimeCandidates(configuration), (std::vector<Candidate>{{standard, standard}}));
    configuration.runtimeDirectoryPath = "";
    EXPECT_EQ(locator.runtimeCandidates(configuration), (std::vector<Candidate>{{standard, standard}}));
    configuration.runtimeDirectoryPath = " /custom/place";  // used as given
    EXPECT_EQ(locator.runtimeCandidates(configuration), (std::vector<Candidate>{{" /custom/place", " /custom/place"}}));
    EXPECT_FALSE(fs::exists(standard));  // nothing is created

    // The default folder is where installed models are looked for.
    fs::create_directories(standard);
    std::ofstream(standard / "m.gguf") << "GGUF";
    const auto installed = locator.installedModels({});
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0], (RuntimeModelOption{"m.gguf", standard / "m.gguf"}));
}

TEST_F(BundledRuntimeLocatorTest, MissingFoldersAreReportedWithTheirPath)
{
    const auto absent = folder / "absent";
    const auto missing = locatorErrorOf([&] { BundledRuntimeLocator::discoverModels({absent, absent}, {}); });
    EXPECT_EQ(missing, BundledRuntimeLocatorError::runtimeDirectoryMissing(absent.string()));
    EXPECT_EQ(missing.message(), "Runtime directory is missing at " + absent.string() + ".");

    const auto regularFile = file("plain-file", "GGUF");
    EXPECT_EQ(locatorErrorOf([&] {
                  BundledRuntimeLocator::discoverModels({regularFile, regularFile}, {});
              }),
              BundledRuntimeLocatorError::runtimeDirectoryMissing(regularFile.string()));

    const auto empty = locatorErrorOf([&] { BundledRuntimeLocator::discoverModels({folder, folder}, {}); });
    EXPECT_EQ(empty, BundledRuntimeLocatorError::modelMissing(folder.string()));
    EXPECT_EQ(empty.message(), "No GGUF model was found at " + folder.string() + ".");

    LlamaRuntimeConfiguration nowhere;
    nowhere.runtimeDirectoryPath = absent.string();
    EXPECT_TRUE(BundledRuntimeLocator{}.installedModels(nowhere).empty());
    EXPECT_EQ(locatorErrorOf([&] { BundledRuntimeLocator{}.resolve(nowhere, std::nullopt); }),
              BundledRuntimeLocatorError::runtimeDirectoryMissing(absent.string()));
}

TEST_F(BundledRuntimeLocatorTest, ListsOnlyVisibleGGUFFilesWithAValidHeader)
{
    model("good.gguf");
    model("upper.GGUF");
    model("mixed.Gguf");
    model(".hidden.gguf");
    model("notes.txt");
    model("model.gguf.part");
    file("short.gguf", "GGU");
    file("lower.gguf", "gguf-lower");
    file("empty.gguf", "");
    fs::create_directory(folder / "folder.gguf");
    EXPECT_EQ(installedNames(), (std::vector<std::string>{"good.gguf", "mixed.Gguf", "upper.GGUF"}));
}

TEST_F(BundledRuntimeLocatorTest, OnlyInvalidFilesMeanNoModel)
{
    file("short.gguf", "GGU");
    file("other.gguf", "PK\x03\x04");
    EXPECT_TRUE(installedNames().empty());
    EXPECT_EQ(locatorErrorOf([&] {
                  BundledRuntimeLocator::discoverModels({folder, folder}, {});
              }),
              BundledRuntimeLocatorError::modelMissing(folder.string()));
}

TEST_F(BundledRuntimeLocatorTest, CatalogueNamesMustHaveTheCatalogueSize)
{
    const int64_t expected = *DownloadableRuntimeModel::catalog().front().expectedSizeBytes;
    model(kQwen08, 1000);  // truncated download under a catalogue name
    model("renamed-Qwen3.5-0.8B.gguf", 1000);  // the same file under an unknown name
    EXPECT_EQ(installedNames(), (std::vector<std::string>{"renamed-Qwen3.5-0.8B.gguf"}));

    fs::resize_file(folder / kQwen08, static_cast<uintmax_t>(expected));
    EXPECT_EQ(installedNames(), (std::vector<std::string>{kQwen08, "renamed-Qwen3.5-0.8B.gguf"}));
}

TEST_F(BundledRuntimeLocatorTest, PreferredNamesFirstThenTheRestIgnoringCase)
{
    for (const char* name : {"c.gguf", "B.gguf", "d.gguf", "a.gguf"}) {
        model(name);
    }
    // The POSIX locale too, whose own collation puts upper case first.
    for (const char* identifier : {"en_US_POSIX", "en_US", "de_DE"}) {
        SCOPED_TRACE(identifier);
        const platform::Locale::Override locale{platform::Locale(identifier)};
        EXPECT_EQ(installedNames({"d.gguf", "x.gguf", "d.gguf"}),
                  (std::vector<std::string>{"d.gguf", "a.gguf", "B.gguf", "c.gguf"}));
        // Preferred names compare exactly.
        EXPECT_EQ(installedNames({"D.gguf", "c.gguf"}),
                  (std::vector<std::string>{"c.gguf", "a.gguf", "B.gguf", "d.gguf"}));
    }
}

TEST_F(BundledRuntimeLocatorTest, ResolvesTheSelectedOrFirstModel)
{
    model("model.gguf");
    model("b-model.gguf");
    const BundledRuntimeLocator locator;

    const auto first = locator.resolve(configuration({"model.gguf"}), std::nullopt);
    EXPECT_EQ(first, (ResolvedLlamaRuntime{folder, folder / "model.gguf", "model"}));

    const auto selected = locator.resolve(configuration({"model.gguf"}), "b-model.gguf");
    EXPECT_EQ(selected, (ResolvedLlamaRuntime{folder, folder / "b-model.gguf", "b-model"}));

    const auto wrongCase = locatorErrorOf([&] { locator.resolve(configuration(), "Model.gguf"); });
    EXPECT_EQ(wrongCase, BundledRuntimeLocatorError::namedModelMissing("Model.gguf"));
    EXPECT_EQ(wrongCase.message(), "The local model Model.gguf was not found.");
}

TEST_F(BundledRuntimeLocatorTest, DisplayNameDropsOnlyTheLastExtension)
{
    model("Custom-2B-Base.i1-Q4_K_M.gguf");
    EXPECT_EQ(BundledRuntimeLocator{}.resolve(configuration(), std::nullopt).modelDisplayName,
              "Custom-2B-Base.i1-Q4_K_M");
}

TEST_F(BundledRuntimeLocatorTest, AcceptsARealModel)
{
    testing::buildTestModel(testing::vocabularyPath("llama-spm"), folder / "tiny.gguf");
    EXPECT_EQ(installedNames(), (std::vector<std::string>{"tiny.gguf"}));
}

TEST_F(BundledRuntimeLocatorTest, SkippedFilesAreLoggedOnlyInDebugRunsOutsideTests)
{
    model("good.gguf");
    file("bad.gguf", "nope");
    model(kQwen08, 10);
    model("notes.txt");

    const auto outputWith = [&](std::map<std::string, std::string> environment, std::vector<std::string> arguments) {
        const foundation::ProcessInfo::Override process({std::move(environment), std::move(arguments)});
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(installedNames(), (std::vector<std::string>{"good.gguf"}));
        return ::testing::internal::GetCapturedStdout();
    };

    const std::string output = outputWith({}, {"quillora", "-quillora-debug"});
    EXPECT_NE(output.find("Ignoring invalid local model <redacted local file: 8 chars, .gguf>: Model file does not "
                          "start with a valid GGUF header. The file may be corrupt or the wrong format.\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Ignoring invalid local model <redacted local file: 30 chars, .gguf>: Downloaded file is "
                          "10 bytes; expected 629744512. The download may have been truncated.\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2);

    EXPECT_EQ(outputWith({}, {"quillora"}), "");
    EXPECT_EQ(outputWith({{"QUILLORA_TEST_HARNESS", "x"}}, {"quillora", "-quillora-debug"}), "");
}

}  // namespace
}  // namespace quillora
