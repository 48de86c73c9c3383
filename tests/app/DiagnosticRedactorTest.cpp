#include <gtest/gtest.h>

#include "app/DiagnosticRedactor.h"
#include "foundation/ProcessInfo.h"

namespace quillora {
namespace {

using foundation::ProcessInfo;

ProcessInfo process(std::vector<std::string> arguments)
{
    return ProcessInfo({{"HOME", "/home/someone"}}, std::move(arguments));
}

TEST(DiagnosticRedactorTest, PrivateDiagnosticsNeedBothArguments)
{
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"q"}, false},
        {{"q", "-quillora-private-diagnostics"}, false},
        {{"q", "-quillora-debug"}, false},
        {{"q", "-quillora-debug", "-quillora-private-diagnostics"}, true},
        {{"q", "-Quillora-debug", "-quillora-private-diagnostics"}, false},
    };
    for (const auto& [arguments, enabled] : cases) {
        const ProcessInfo::Override current(process(arguments));
        EXPECT_EQ(DiagnosticRedactor::isPrivateDiagnosticsEnabled(), enabled) << arguments.size();
    }
}

TEST(DiagnosticRedactorTest, ModelFileNameSummary)
{
    const ProcessInfo::Override current(process({"q"}));
    const std::pair<const char*, const char*> cases[] = {
        {"  \n", "<none>"},
        {"", "<none>"},
        {"tiny.gguf", "<redacted local file: 9 chars, .gguf>"},
        {" /Users/someone/Models/tiny.gguf\n", "<redacted local file: 9 chars, .gguf>"},
        {"file:///home/someone/my%20model.gguf", "<redacted local file: 13 chars, .gguf>"},
        {"abcdef", "<redacted local file: 6 chars, no extension>"},
        {"caf\u00e9.bin", "<redacted local file: 8 chars, .bin>"},
    };
    for (const auto& [name, summary] : cases) {
        EXPECT_EQ(DiagnosticRedactor::redactModelFileName(name), summary) << name;
    }
}

TEST(DiagnosticRedactorTest, RedactsModelFileReferencesAndTheHomeFolder)
{
    const ProcessInfo::Override current(process({"q"}));
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Loading /Users/someone/Models/tiny.gguf now", "Loading <redacted local file: 9 chars, .gguf> now"},
        {"path=tiny.gguf", "path=<redacted local file: 9 chars, .gguf>"},
        {"Couldn't read tiny.gguf.part for validation.",
         "Couldn't read <redacted local file: 9 chars, .gguf>.part for validation."},
        {"at file:///x/y/Model.SAFETENSORS", "at <redacted local file: 17 chars, .SAFETENSORS>"},
        {"Runtime directory is missing at /home/someone/.local/share.",
         "Runtime directory is missing at ~/.local/share."},
        {"no model here", "no model here"},
    };
    for (const auto& [text, redacted] : cases) {
        EXPECT_EQ(DiagnosticRedactor::redact(text), redacted) << text;
    }
}

TEST(DiagnosticRedactorTest, PrivateDiagnosticsKeepFileNamesButNotTheHomeFolder)
{
    const ProcessInfo::Override current(process({"q", "-quillora-debug", "-quillora-private-diagnostics"}));
    EXPECT_EQ(DiagnosticRedactor::redact("Loading /home/someone/Models/tiny.gguf"), "Loading ~/Models/tiny.gguf");
    EXPECT_EQ(DiagnosticRedactor::redactModelFileName("/home/someone/tiny.gguf"), "tiny.gguf");
}

}  // namespace
}  // namespace quillora
