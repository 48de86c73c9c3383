#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace quillora {

// One installed model file. Its identity is the file name; equality and hashing use both
// fields, so two options with one name in different folders share an identity yet differ.
struct RuntimeModelOption {
    std::string filename;  // the file's last path component, with its extension
    std::filesystem::path url;

    const std::string& id() const { return filename; }

    bool operator==(const RuntimeModelOption&) const = default;
};

}  // namespace quillora

template <>
struct std::hash<quillora::RuntimeModelOption> {
    size_t operator()(const quillora::RuntimeModelOption& option) const noexcept
    {
        const size_t name = std::hash<std::string>{}(option.filename);
        return name ^ (std::filesystem::hash_value(option.url) + 0x9e3779b97f4a7c15ull + (name << 6) + (name >> 2));
    }
};
