// Ghost text in the applications Linux users type in: the real quillora program and real Debian
// applications in the throwaway desktop with openbox (run it through
// bench/linux_application_compatibility, which installs the applications and starts that
// desktop). For each application the program starts fresh with the small fixture model as its
// local engine, then the application; its text area takes the focus and "The quick brown" is
// typed through XTest. Checked: a ghost within 2 s of the pause, Tab pressed the moment it is
// seen inserting exactly the next word of what the ghost panel showed (heard over AT-SPI), the
// rest near the caret, Escape hiding it, keys reaching the application untouched
// while no ghost shows, no ghost in a password input where the application has one, and none
// in a terminal, whose policy keeps them off. Printed: a line per check and a table of the
// applications with their versions, ready for the README.
//
//     LinuxApplicationCompatibility                 every application
//     LinuxApplicationCompatibility Mousepad ...    the rows whose label starts with a name given

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/BigramTestModel.h"
#include "support/TestModelBuilder.h"
#include "support/desktop/CompatibilityCheck.h"

namespace {

using namespace quillora::testing;

void writePage(const std::filesystem::path& path, const std::string& title, const std::string& body)
{
    std::ofstream(path) << "<!doctype html><html><head><meta charset=\"utf-8\"><title>" << title
                        << "</title></head><body style=\"font: 16px sans-serif\">" << body << "</body></html>\n";
}

// A LibreOffice user profile whose first start shows no tip of the day over the document.
std::filesystem::path libreOfficeProfile(const std::filesystem::path& folder)
{
    const std::filesystem::path profile = folder / "libreoffice";
    std::filesystem::create_directories(profile / "user");
    std::ofstream(profile / "user" / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" "
           "oor:op=\"fuse\"><value>false</value></prop></item>\n"
           "</oor:items>\n";
    return profile;
}

std::vector<CompatibilityCase> cases(const std::filesystem::path& folder)
{
    const std::filesystem::path textarea = folder / "textarea.html";
    const std::filesystem::path editable = folder / "contenteditable.html";
    const std::filesystem::path password = folder / "password.html";
    writePage(textarea, "Textarea", "<textarea rows=\"6\" cols=\"60\" autofocus></textarea><input>");
    writePage(editable, "Editable",
              "<div id=\"editor\" contenteditable=\"true\" style=\"width:600px;min-height:100px;border:1px solid "
              "#888\"></div><input><script>document.getElementById('editor').focus();</script>");
    writePage(password, "Password", "<input type=\"password\" autofocus>");

    const auto chromium = [&](const std::filesystem::path& page, const std::string& profile) {
        std::vector<std::string> command{"chromium",
                                         "--force-renderer-accessibility",
                                         "--no-first-run",
                                         "--no-default-browser-check",
                                         "--password-store=basic",
                                         "--user-data-dir=" + (folder / profile).string()};
        // Chromium refuses to run as root inside its sandbox.
        if (geteuid() == 0) {
            command.emplace_back("--no-sandbox");
        }
        command.push_back("file://" + page.string());
        return RealApplicationSpec{
            .name = "Chromium", .package = "chromium", .command = command, .accessibleName = "chromium"};
    };
    const auto firefox = [&](const std::filesystem::path& page, const std::string& profile) {
        std::filesystem::create_directories(folder / profile);
        return RealApplicationSpec{.name = "Firefox ESR",
                                   .package = "firefox-esr",
                                   .command = {"firefox-esr", "--no-remote", "--profile", (folder / profile).string(),
                                               "file://" + page.string()},
                                   .accessibleName = "firefox"};
    };
    const auto editor = [](std::string name, std::string package, std::string program) {
        return RealApplicationSpec{.name = name, .package = package, .command = {program}, .accessibleName = program};
    };

    return {
        {.application = editor("Mousepad", "mousepad", "mousepad"), .label = "Mousepad (GTK 3)"},
        {.application = editor("gedit", "gedit", "gedit"), .label = "gedit (GTK 3)"},
        {.application = editor("FeatherPad", "featherpad", "featherpad"), .label = "FeatherPad (Qt 5)"},
        {.application = editor("FocusWriter", "focuswriter", "focuswriter"), .label = "FocusWriter (Qt 6)"},
        {.application = chromium(textarea, "chromium-textarea"), .label = "Chromium, textarea", .tabInsertsTab = false},
        {.application = chromium(editable, "chromium-editable"),
         .label = "Chromium, contenteditable",
         .tabInsertsTab = false},
        {.application = chromium(password, "chromium-password"),
         .label = "Chromium, password input",
         .passwordField = true},
        {.application = firefox(textarea, "firefox-textarea"),
         .label = "Firefox ESR, textarea",
         .tabInsertsTab = false},
        {.application = firefox(password, "firefox-password"),
         .label = "Firefox ESR, password input",
         .passwordField = true},
        {.application = {.name = "LibreOffice Writer",
                         .package = "libreoffice-writer",
                         .command = {"libreoffice", "--writer", "--norestore",
                                     "-env:UserInstallation=file://" + libreOfficeProfile(folder).string()},
                         // Its GTK 3 face is the one on the accessibility bus.
                         .environment = {"SAL_USE_VCLPLUGIN=gtk3"},
                         .accessibleName = "soffice"},
         .label = "LibreOffice Writer"},
        {.application = {.name = "XTerm", .package = "xterm", .command = {"xterm"}},
         .label = "XTerm",
         .expectsNoGhost = true,
         .commandOutput = folder / "xterm-typed.txt"},
    };
}

std::string mark(const std::optional<bool>& value) { return value ? (*value ? "yes" : "NO") : "-"; }

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QUILLORA_TEST_DESKTOP") == nullptr) {
        std::fprintf(stderr, "runs only inside tests/support/with-test-desktop.sh --wm "
                             "(bench/linux_application_compatibility starts it)\n");
        return 2;
    }
    const std::vector<std::string> wanted(argv + 1, argv + argc);
    TemporaryDirectory folder;
    const std::filesystem::path model = bigramTestModel();
    std::vector<CompatibilityResult> results;
    for (const CompatibilityCase& check : cases(folder.path())) {
        if (!wanted.empty() &&
            std::ranges::none_of(wanted, [&](const std::string& name) { return check.label.starts_with(name); })) {
            continue;
        }
        std::printf("%s %s...\n", check.label.c_str(),
                    RealApplication::packageVersion(check.application.package).c_str());
        std::fflush(stdout);
        const CompatibilityResult result = runCompatibilityCase(check, model);
        std::printf("  ghost: %s s, near the caret: %s, shown: \"%s\"\n",
                    result.ghostSeconds ? std::to_string(*result.ghostSeconds).substr(0, 4).c_str() : "-",
                    mark(result.ghostNearCaret).c_str(), result.shown.c_str());
        std::printf("  Tab inserts the next word: %s, Escape hides: %s, keys untouched: %s, no ghost: %s\n",
                    mark(result.tabInsertedWord).c_str(), mark(result.escapeHid).c_str(),
                    mark(result.keysPassedUntouched).c_str(), mark(result.noGhost).c_str());
        for (const std::string& failure : result.failures) {
            std::printf("  FAILED: %s\n", failure.c_str());
        }
        for (const std::string& note : result.notes) {
            std::printf("  note: %s\n", note.c_str());
        }
        for (const std::string& line : result.programSays) {
            std::printf("  the program: %s\n", line.c_str());
        }
        if (std::getenv("QUILLORA_COMPATIBILITY_VERBOSE") != nullptr && !result.programTail.empty()) {
            std::printf("--- the program's last lines\n%s---\n", result.programTail.c_str());
        }
        std::fflush(stdout);
        results.push_back(result);
    }

    std::printf("\n| Application | Version | Works | What does not |\n|---|---|---|---|\n");
    int failed = 0;
    for (const CompatibilityResult& result : results) {
        std::string details;
        for (const std::string& failure : result.failures) {
            details += (details.empty() ? "" : "; ") + failure;
        }
        for (const std::string& note : result.notes) {
            details += (details.empty() ? "" : "; ") + note;
        }
        std::printf("| %s | %s | %s | %s |\n", result.label.c_str(), result.version.c_str(),
                    result.passed() ? "yes" : "no", details.c_str());
        failed += result.passed() ? 0 : 1;
    }
    std::printf("\n%zu passed, %d failed\n", results.size() - static_cast<std::size_t>(failed), failed);
    return failed == 0 ? 0 : 1;
}
