#include "platform/OperatingSystemVersion.h"

#include <sys/utsname.h>

#include <fstream>
#include <optional>
#include <string_view>

namespace quillora::platform {

namespace {

// A value as os-release writes it: shell-quoted with "..." (where \ escapes $ " \ and `) or
// '...', or bare.
std::string unquoted(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
        std::string text;
        for (size_t index = 0; index < value.size(); ++index) {
            if (value[index] == '\\' && index + 1 < value.size() &&
                std::string_view("$\"\\`").find(value[index + 1]) != std::string_view::npos) {
                ++index;
            }
            text += value[index];
        }
        return text;
    }
    return std::string(value);
}

// The PRETTY_NAME of the file; none when the file cannot be read. Empty when it names none.
std::optional<std::string> prettyName(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    if (!stream) {
        return std::nullopt;
    }
    constexpr std::string_view key = "PRETTY_NAME=";
    std::string line;
    std::string name;
    while (std::getline(stream, line)) {
        if (line.starts_with(key)) {
            std::string_view value(line);
            value.remove_prefix(key.size());
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
                value.remove_suffix(1);
            }
            name = unquoted(value);
        }
    }
    return name;
}

}  // namespace

std::string operatingSystemVersionString(const std::filesystem::path& root)
{
    for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
        if (const std::optional<std::string> name = prettyName(root / file)) {
            if (!name->empty()) {
                return *name;
            }
            break;
        }
    }
    utsname system{};
    if (uname(&system) != 0) {
        return "Linux";
    }
    return std::string("Linux ") + system.release;
}

}  // namespace quillora::platform
