// The texts of the sources, which users see or the model reads, say what is true on Linux: no
// string literal of src/ or apps/ (outside src/platform/, whose simulated desktop and Linux
// identity tables name other systems' applications on purpose) names macOS, a Mac, Apple
// hardware, the Keychain, System Settings, the Finder, the Dock, .app bundles, ~/Library,
// applications of macOS only, or the Mac's own words for what Linux calls otherwise: its
// permission names, the menu bar and its popover, the pasteboard, bundle identifiers,
// "uploading" a local file, the key glyphs and key names of its shortcuts. Literals that only
// identify something (bundle identifiers, paths without spaces) and the names under which the
// compatibility catalogue knows other applications are not texts of ours and are left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {
namespace {

namespace fs = std::filesystem;

// One text as the compiler sees it: adjacent literals joined, with the line it starts on.
struct SourceText {
    std::string text;
    int line = 0;
};

bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// The string literals of a C++ file, adjacent ones (with only space or comments between)
// joined; comments, character literals and preprocessor include lines are skipped. Escapes are
// kept as written.
std::vector<SourceText> stringLiterals(const std::string& source)
{
    std::vector<SourceText> texts;
    bool joinable = false;
    int line = 1;
    std::size_t index = 0;
    const auto at = [&](std::size_t offset) { return index + offset < source.size() ? source[index + offset] : '\0'; };
    while (index < source.size()) {
        const char c = source[index];
        if (c == '\n') {
            ++line;
            ++index;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++index;
            continue;
        }
        if (c == '/' && at(1) == '/') {
            index = std::min(source.find('\n', index), source.size());
            continue;
        }
        if (c == '/' && at(1) == '*') {
            const std::size_t end = std::min(source.find("*/", index + 2), source.size());
            line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(index),
                                                source.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
            index = std::min(end + 2, source.size());
            continue;
        }
        if (c == '#' && source.compare(index, 8, "#include") == 0) {
            index = std::min(source.find('\n', index), source.size());
            joinable = false;
            continue;
        }
        if (c == '\'' && (index == 0 || !isIdentifierCharacter(source[index - 1]))) {
            ++index;
            while (index < source.size() && source[index] != '\'') {
                index += source[index] == '\\' ? 2 : 1;
            }
            ++index;
            joinable = false;
            continue;
        }
        const bool raw = c == 'R' && at(1) == '"' &&
                         (index == 0 || !isIdentifierCharacter(source[index - 1]) || source[index - 1] == '8' ||
                          source[index - 1] == 'u' || source[index - 1] == 'U' || source[index - 1] == 'L');
        if (raw || c == '"') {
            const int startLine = line;
            std::string text;
            if (raw) {
                const std::size_t open = source.find('(', index + 2);
                const std::string closing = ")" + source.substr(index + 2, open - index - 2) + "\"";
                const std::size_t end = source.find(closing, open);
                text = source.substr(open + 1, end - open - 1);
                line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
                index = end + closing.size();
            } else {
                ++index;
                while (index < source.size() && source[index] != '"') {
                    const std::size_t step = source[index] == '\\' ? 2 : 1;
                    text += source.substr(index, step);
                    index += step;
                }
                ++index;
            }
            if (joinable && !texts.empty()) {
                texts.back().text += text;
            } else {
                texts.push_back({std::move(text), startLine});
            }
            joinable = true;
            continue;
        }
        joinable = false;
        ++index;
    }
    return texts;
}

// A literal without spaces made of name characters, dots, slashes and the like: an identifier,
// a key or a path, not a text.
bool isIdentifierLike(const std::string& text)
{
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return isIdentifierCharacter(c) || std::string_view(".-/*:+@").find(c) != std::string_view::npos;
    });
}

const std::regex& platformWords()
{
    static const std::regex words(
        R"(\bmacOS\b|\bOS X\b|\bMacs?\b|\bMacBook|\bApple\b|Keychain|System Settings|System Preferences|\bFinder\b|)"
        R"(\bDock\b|\.app\b|~/Library|Application Support|\bXcode\b|\bSafari\b|\bTextEdit\b|\bIntel\b|quarantine|)"
        R"(Input Monitoring|Screen Recording|\b[Mm]enu[ -][Bb]ar\b|\b[Pp]opover|\b[Pp]asteboard\b|)"
        R"(\b[Bb]undle (ID|[Ii]dentifier)\b|\bUpload|\bTap Tab\b|under your cursor|ScreenCaptureKit|)"
        R"(\b(Option|Command|Cmd)-|\\u(2318|2325|2303|21E7)|)"
        // The glyphs themselves, in UTF-8.
        "\u2318|\u2325|\u2303|\u21E7");
    return words;
}

// Names of other applications (the compatibility catalogue's entries and the file names of
// application bundles it recognises), which identify them and stay as they are.
const std::set<std::string>& applicationNames()
{
    static const std::set<std::string> names{
        "Apple Mail",
        "Safari",
        "TextEdit",
        "Xcode, JetBrains IDEs",
        "TextEdit is the native baseline for plain/rich document body and midline completion QA.",
        "Usually exact or derived in native TextEdit document fields.",
        "Contents/Frameworks/Electron Helper.app",
        // The modifier glyphs of the shortcut labels that earlier versions stored, read to
        // show those labels in the desktop's notation.
        "\\u2303",
        "\\u2318",
        "\\u2325",
        "\\u21E7",
    };
    return names;
}

std::vector<fs::path> sourceFiles(const fs::path& root)
{
    std::vector<fs::path> files;
    for (const char* folder : {"src", "apps"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path relative = fs::relative(entry.path(), root);
            if (!entry.is_regular_file() || relative.string().starts_with("src/platform/")) {
                continue;
            }
            const std::string extension = entry.path().extension().string();
            if (extension == ".h" || extension == ".cpp" || extension == ".in") {
                files.push_back(entry.path());
            }
        }
    }
    std::ranges::sort(files);
    return files;
}

// CTest names the source tree.
fs::path sourceRoot()
{
    const char* root = std::getenv("QUILLORA_SOURCE_DIR");
    return root != nullptr ? fs::path(root) : fs::path();
}

TEST(PlatformWordsTest, TheLexerFindsTextsAndNothingElse)
{
    const std::string source = "#include \"platform/Keychain.h\"\n"
                               "// \"Saved in the macOS Keychain\" is a comment\n"
                               "/* \"System Settings\" too */ char quote = '\"';\n"
                               "auto a = \"Stored on \"\n"
                               "         \"your Mac.\";\n"
                               "auto b = R\"re(x-apple\\.systempreferences:)re\"; auto c = u8\"Finder\";\n";
    const std::vector<SourceText> texts = stringLiterals(source);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, "Stored on your Mac.");
    EXPECT_EQ(texts[0].line, 4);
    EXPECT_EQ(texts[1].text, "x-apple\\.systempreferences:");
    EXPECT_EQ(texts[2].text, "Finder");
    EXPECT_EQ(texts[2].line, 6);
    EXPECT_TRUE(std::regex_search(texts[0].text, platformWords()));
    EXPECT_FALSE(std::regex_search(texts[1].text, platformWords()));
    EXPECT_TRUE(isIdentifierLike("com.apple.dt.Xcode"));
    EXPECT_TRUE(isIdentifierLike("dev.quillora.app.secure-storage.v1"));
    EXPECT_FALSE(isIdentifierLike("Drag Quillora.app to the Trash."));
}

TEST(PlatformWordsTest, TheMacsOwnWordsAreFoundAndTheLinuxOnesAreNot)
{
    for (const char* text :
         {"Input Monitoring", "Off until Screen Recording is allowed", "the menu bar", "Menu Bar", "in the popover",
          "Optional local pasteboard context", "Enter Bundle ID Manually", "Bundle Identifier", "Upload Model",
          "Tap Tab to accept", "directly under your cursor", "Option-Tab", "\u2325Tab", "\\u21E7Tab"}) {
        EXPECT_TRUE(std::regex_search(text, platformWords())) << text;
    }
    for (const char* text : {"Keyboard access", "Screen access", "the tray menu", "clipboard context",
                             "Enter Application ID Manually", "Add Model File", "Press Tab to accept",
                             "right after the caret", "Alt+Tab", "Shift+Tab", "Ctrl+Space", "Super+A"}) {
        EXPECT_FALSE(std::regex_search(text, platformWords())) << text;
    }
}

TEST(PlatformWordsTest, NoTextOfTheProgramNamesAMacPlatform)
{
    const fs::path root = sourceRoot();
    ASSERT_FALSE(root.empty()) << "QUILLORA_SOURCE_DIR is not set; run this test through CTest";
    const std::vector<fs::path> files = sourceFiles(root);
    ASSERT_GT(files.size(), 100u) << "no sources under " << root;
    std::vector<std::string> found;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const SourceText& text : stringLiterals(source)) {
            if (isIdentifierLike(text.text) || applicationNames().contains(text.text) ||
                !std::regex_search(text.text, platformWords())) {
                continue;
            }
            found.push_back(fs::relative(file, root).string() + ":" + std::to_string(text.line) + ": " + text.text);
        }
    }
    std::string listing;
    for (const std::string& entry : found) {
        listing += entry + "\n";
    }
    EXPECT_TRUE(found.empty()) << listing;
}

}  // namespace
}  // namespace quillora
