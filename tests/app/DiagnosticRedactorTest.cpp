#include <gtest/gtest.h>

#include "app/diagnostics/DiagnosticRedactor.h"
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
        {{"q", "-quillora-debug", "--quillora-private-diagnostics=1"}, false},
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

TEST(DiagnosticRedactorTest, SensitiveValuesAndPrivateTextLines)
{
    const ProcessInfo::Override current(process({"q"}));
    const std::pair<const char*, const char*> cases[] = {
        {R"({"prompt": "secret plan"})", R"({"prompt": "<redacted>"})"},
        {R"({'Clipboard_Text': 'it\'s mine', "n": 1})", R"({'Clipboard_Text': "<redacted>", "n": 1})"},
        {R"({"token": 12345, "ok": true})", R"({"token": "<redacted>", "ok": true})"},
        {"password=hunter2, next", "password=<redacted>, next"},
        {"GET /v1/complete?stream=1&prompt=hello%20there#top", "GET /v1/complete?stream=1&prompt=<redacted>"},
        {"API key: abc", "API key: <redacted>"},
        {"api-key=abc&x=1", "api-key=<redacted>&x=1"},
        {"API_KEY = abc}", "API_KEY = <redacted>}"},
        {"Prompt:\nline one\nline two\nLatency: 120 ms", "Prompt:<redacted>\nLatency: 120 ms"},
        {"Clipboard text: copied words here\nStage: ready", "Clipboard text: <redacted>\nStage: ready"},
        {"Stage: ready\nLatency: 5 ms", "Stage: ready\nLatency: 5 ms"},
        {"Stage: ready\nModel output:\nsome words\n", "Stage: ready\nModel output:<redacted>"},
        // CR LF ends a line too: private lines of a CR LF text never stay.
        {"Prompt:\r\nline one\r\nLatency: 120 ms", "Prompt:<redacted>\n\nLatency: 120 ms"},
        {"Clipboard text: my draft\r\nok", "Clipboard text: <redacted>\n\nok"},
        {"Status: ok\r\nLatency: 5 ms", "Status: ok\n\nLatency: 5 ms"},
    };
    for (const auto& [text, redacted] : cases) {
        EXPECT_EQ(DiagnosticRedactor::redact(text), redacted) << text;
    }
}

TEST(DiagnosticRedactorTest, SecretsAddressesAndTokens)
{
    const ProcessInfo::Override current(process({"q"}));
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"mail jane.doe@example.com today", "mail <redacted> today"},
        {"digest 0123456789abcdef0123456789abcdef end", "digest <redacted> end"},
        {"x0123456789abcdef0123456789abcdefy", "x0123456789abcdef0123456789abcdefy"},
        {"paid with 4111 1111 1111 1111 ok", "paid with <redacted> ok"},
        {"Authorization: Bearer abcdefghijklmnop", "Authorization: <redacted>"},
        {"used sk-abcdefghijklmnopqrst", "used <redacted>"},
        {"header Token abcdefghijklmnop", "header <redacted>"},
        {"plain words stay", "plain words stay"},
    };
    for (const auto& [text, redacted] : cases) {
        EXPECT_EQ(DiagnosticRedactor::redact(text), redacted) << text;
    }
}

TEST(DiagnosticRedactorTest, PrivateTextSummary)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "<redacted private text: 0 chars, 0 words, 1 lines>"},
        {"a b\nc", "<redacted private text: 5 chars, 3 words, 2 lines>"},
        {"e\u0301", "<redacted private text: 2 chars, 1 words, 1 lines>"},
        {"  two\t words \n\n", "<redacted private text: 15 chars, 2 words, 3 lines>"},
        {"a\r\nb", "<redacted private text: 4 chars, 2 words, 1 lines>"},
    };
    for (const auto& [text, summary] : cases) {
        EXPECT_EQ(DiagnosticRedactor::privateTextSummary(text), summary) << text;
    }
}

TEST(DiagnosticRedactorTest, LocalPaths)
{
    const std::pair<const char*, const char*> cases[] = {
        {"see https://example.com/Users/someone/a", "see https://example.com/Users/someone/a"},
        {"C:/Users/someone/a.txt", "C:/Users/someone/a.txt"},
        {"Saved to /Users/some one/My Reports/r.md\nnext", "Saved to <redacted local path>\nnext"},
        {"/home/someone/a.txt", "<redacted local path>"},
        {"/media/usb/b", "<redacted local path>"},
        {"/mnt/data/c", "<redacted local path>"},
        {"/run/media/someone/d", "<redacted local path>"},
        {"/homework/x", "/homework/x"},
        {"/run/user/1000/x", "/run/user/1000/x"},
        {R"(open "~/notes/a.txt" or '/tmp/b' <x>)", R"(open "<redacted local path>" or '<redacted local path>' <x>)"},
    };
    for (const auto& [text, redacted] : cases) {
        EXPECT_EQ(DiagnosticRedactor::redactLocalPaths(text), redacted) << text;
    }
}

}  // namespace
}  // namespace quillora
