// The quillora program in Chromium, as a user meets it in a web page served from a loopback
// server of the test's own: a textarea, and a rich contenteditable with a link, bold words, an
// image and two paragraphs. Tab, pressed the moment the ghost is seen and again at what remains,
// inserts each time the next word of what the ghost panel showed (heard over AT-SPI); the page's
// own DOM, which it posts to the server at every change, then holds the accepted words where the
// caret was and the rest of its content intact. Chromium runs with a fresh profile and kept off
// the network.

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/BigramTestModel.h"
#include "support/MissingComponent.h"
#include "support/TestModelBuilder.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/GhostPanelWatch.h"
#include "support/desktop/QuilloraProgram.h"
#include "support/desktop/RealApplication.h"
#include "support/desktop/ShownSuggestionWatch.h"
#include "support/desktop/StatusNotifierWatcher.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

namespace quillora::testing {
namespace {

QUILLORA_DESKTOP_SUITE(ChromiumTest, "--wm --timeout 600");

// How long a ghost may take on a machine busy with other builds: the fixture model's first
// answer, with nothing cached, took seconds there.
constexpr double ghostSeconds = 60;

// The page's script: the editor takes the focus with the caret at the end of its last paragraph
// (of its text, in a textarea), and the page posts what its DOM holds after every change, each
// post numbered, since posts may overtake each other, and whether the editor has the keyboard:
// the page has it once the browser window is the X focus and the page, not its address bar, is
// the browser's focus.
constexpr const char* pageScript = R"(
<script>
const editor = document.getElementById('editor');
let posted = 0;
function report() {
  const plain = (node) => node.textContent.replace(/\u00a0/g, ' ');
  const state = editor.tagName === 'TEXTAREA' ? {text: editor.value} : {
    text: plain(editor.querySelector('p:last-of-type')),
    paragraphs: [...editor.querySelectorAll('p')].map(plain),
    links: [...editor.querySelectorAll('a')].map(a => [a.getAttribute('href'), plain(a)]),
    bold: [...editor.querySelectorAll('b')].map(plain),
    images: [...editor.querySelectorAll('img')].map(image => image.getAttribute('src')),
    html: editor.innerHTML,
  };
  state.focused = document.hasFocus() && document.activeElement === editor;
  state.painted = painted;
  state.sequence = ++posted;
  fetch('/dom', {method: 'POST', body: JSON.stringify(state)});
}
// Whether the page has been painted: a user sees the page, and the caret in its editor, before
// typing. Keys typed at a page that was focused but not yet painted (a busy machine) never
// reached its editor.
let painted = false;
new PerformanceObserver((list) => {
  if (!painted && list.getEntries().length > 0) {
    painted = true;
    report();
  }
}).observe({type: 'paint', buffered: true});
editor.addEventListener('input', report);
// Edits made through the accessibility tree need not fire input events.
setInterval(report, 100);
editor.focus();
if (editor.tagName !== 'TEXTAREA') {
  const range = document.createRange();
  range.selectNodeContents(editor.querySelector('p:last-of-type'));
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
}
report();
</script>)";

constexpr const char* firstParagraph = R"(<p>Read <a href="/guide">the guide</a> and <b>bold words</b> first.</p>)";
constexpr const char* imageTag = R"(<img src="/dot.svg" alt="dot" width="12" height="12">)";

struct Page {
    const char* name;
    std::string body;
    // The editor's text (a textarea's value, else its last paragraph, no-break spaces read as
    // spaces) before the typing. A blank that ends a paragraph is a no-break space in the page,
    // which a browser would otherwise collapse.
    std::string textBefore;
};

void PrintTo(const Page& page, std::ostream* out) { *out << page.name; }

// The page's DOM as it last posted it.
class PageServer {
public:
    explicit PageServer(const Page& page)
    {
        const std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + std::string(page.name) +
                                 "</title></head><body style=\"font: 16px sans-serif\">" + page.body + pageScript +
                                 "</body></html>";
        server_.Get("/page", [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html; charset=utf-8");
        });
        server_.Get("/dot.svg", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12">)"
                                 R"(<circle cx="6" cy="6" r="5" fill="#36c"/></svg>)",
                                 "image/svg+xml");
        });
        server_.Post("/dom", [this](const httplib::Request& request, httplib::Response& response) {
            const nlohmann::json state = nlohmann::json::parse(request.body, nullptr, false);
            const std::lock_guard lock(mutex_);
            if (state.is_object() && state.value("sequence", 0) > dom_.value("sequence", 0)) {
                if (state.value("text", "") != dom_.value("text", "") ||
                    state.value("focused", false) != dom_.value("focused", false)) {
                    changes_ += "\n  " + std::to_string(state.value("sequence", 0)) + ": \"" + state.value("text", "") +
                                "\"" + (state.value("focused", false) ? "" : " (unfocused)");
                }
                dom_ = state;
            }
            response.status = 204;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PageServer()
    {
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }
    nlohmann::json dom() const
    {
        const std::lock_guard lock(mutex_);
        return dom_;
    }
    // The DOM as it last posted it, and every change of its text or focus before, in order.
    std::string describe() const
    {
        const std::lock_guard lock(mutex_);
        return dom_.dump() + "\nchanges:" + changes_;
    }
    std::optional<std::string> text() const
    {
        const nlohmann::json state = dom();
        return state.contains("text") ? std::optional(state["text"].get<std::string>()) : std::nullopt;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    nlohmann::json dom_ = nlohmann::json::object();
    std::string changes_;
};

class ChromiumTest : public ::testing::TestWithParam<Page> {
protected:
    void TearDown() override
    {
        if (HasFailure() && program) {
            std::fprintf(stderr, "--- the program's last lines\n%s---\n", program->tail(120).c_str());
        }
    }

    // Presses Tab now and waits until the page's text is `before` with the next word of what the
    // ghost panel showed when the program took the key; that text.
    std::optional<std::string> acceptShownWord(const PageServer& server, const std::string& before)
    {
        const long long pressed = GhostPanelWatch::now();
        keyboard.type("\t");
        std::optional<std::string> now;
        const bool accepted = waitUntil(
            [&] {
                now = server.text();
                return now && now->starts_with(before) &&
                       shown->tookIn(pressed, now->substr(before.size()), AcceptKey::word).has_value();
            },
            5.0);
        EXPECT_TRUE(accepted) << "the page holds \"" << now.value_or("(nothing)") << "\" after \"" << before
                              << "\"; the panel showed" << shown->describe();
        return accepted ? now : std::nullopt;
    }

    std::unique_ptr<QuilloraProgram> program;
    std::unique_ptr<ShownSuggestionWatch> shown;
    XTestKeyboard keyboard;
};

TEST_P(ChromiumTest, TabInsertsTheShownWordsWhereTheCaretWasAndThePageKeepsItsContent)
{
    if (RealApplication::packageVersion("chromium").empty()) {
        QUILLORA_MISSING_COMPONENT("Chromium is not installed (scripts/setup installs it)");
    }
    const Page& page = GetParam();
    StatusNotifierWatcher watcher;
    QuilloraProgramOptions options;
    options.arguments = {"-quillora-debug", "-quillora-private-diagnostics"};
    options.defaults = QuilloraProgram::localEngineDefaults(bigramTestModel());
    options.models = {bigramTestModel()};
    program = QuilloraProgram::start(options);
    ASSERT_TRUE(waitUntil([&] { return !watcher.items().empty() || program->hasEnded(); }, 10.0)) << program->tail(30);
    shown = std::make_unique<ShownSuggestionWatch>(program->processIdentifier());

    PageServer server(page);
    TemporaryDirectory profile;
    std::vector<std::string> command{"chromium", "--force-renderer-accessibility",
                                     "--user-data-dir=" + profile.path().string(), "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--disable-quic", "--no-first-run",
                                     "--no-default-browser-check",
                                     // The desktop's keyring would prompt.
                                     "--password-store=basic"};
    // Chromium refuses to run as root inside its sandbox.
    if (geteuid() == 0) {
        command.emplace_back("--no-sandbox");
    }
    command.push_back(server.url());
    const auto chromium = RealApplication::start(
        {.name = "Chromium", .package = "chromium", .command = command, .accessibleName = "chromium"});
    ASSERT_TRUE(chromium->waitForFocusedText(60)) << "no focused editable text over AT-SPI";
    ASSERT_TRUE(waitUntil([&] { return server.text() == page.textBefore; }, 10.0)) << server.dom().dump();
    // A user types once the caret shows in the editor: keys typed before the window or the page
    // has the keyboard go elsewhere (nowhere, or the address bar), whatever accessibility says.
    ASSERT_TRUE(waitUntil(
        [&] {
            const nlohmann::json dom = server.dom();
            return dom.value("focused", false) && dom.value("painted", false);
        },
        20.0))
        << server.dom().dump();
    // A user starts typing once the program follows the field.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& lines = program->lines();
            const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                           [](const std::string& line) { return line.starts_with("[Focus] "); });
            return last != lines.rend() && last->find(": Supported") != std::string::npos;
        },
        20.0))
        << program->tail(30);

    const std::string typed = page.textBefore + "The quick brown";
    keyboard.type("The quick brown");
    ASSERT_TRUE(waitUntil([&] { return server.text() == typed; }, 10.0)) << server.describe();
    ASSERT_TRUE(waitUntil([&] { return ghostWindowOf(program->processIdentifier()).has_value(); }, ghostSeconds))
        << "no ghost";
    const std::optional<std::string> first = acceptShownWord(server, typed);
    ASSERT_TRUE(first);
    // The rest, or the next suggestion, taken the moment it shows.
    ASSERT_TRUE(waitUntil([&] { return ghostWindowOf(program->processIdentifier()).has_value(); }, ghostSeconds))
        << "no ghost after the first word";
    const std::optional<std::string> second = acceptShownWord(server, *first);
    ASSERT_TRUE(second);

    // The page's own DOM: the words where the caret was, the rest as it was.
    const nlohmann::json dom = server.dom();
    EXPECT_EQ(dom["text"], *second);
    if (dom.contains("paragraphs")) {
        EXPECT_EQ(dom["paragraphs"], nlohmann::json::array({"Read the guide and bold words first.", *second}));
        EXPECT_EQ(dom["links"], nlohmann::json::array({nlohmann::json::array({"/guide", "the guide"})}));
        EXPECT_EQ(dom["bold"], nlohmann::json::array({"bold words"}));
        EXPECT_EQ(dom["images"], nlohmann::json::array({"/dot.svg"}));
        const std::string html = dom["html"];
        EXPECT_NE(html.find(firstParagraph), std::string::npos) << html;
        EXPECT_NE(html.find("<p><img"), std::string::npos) << "the image opens the second paragraph: " << html;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ChromiumTest,
    ::testing::Values(
        Page{"Textarea", R"(<textarea id="editor" rows="6" cols="60"></textarea><input>)", ""},
        Page{"Contenteditable",
             std::string(R"(<div id="editor" contenteditable="true" style="width:600px;min-height:100px">)") +
                 firstParagraph + "<p>" + imageTag + "Then&nbsp;</p></div><input>",
             "Then "}),
    [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillora::testing
