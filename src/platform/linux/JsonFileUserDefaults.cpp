#include "platform/linux/JsonFileUserDefaults.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "foundation/Crypto.h"
#include "foundation/Files.h"

namespace quillora::platform {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr int kFormatVersion = 1;
// Deeper nesting than any setting needs is taken as damage, and keeps decoding off the
// end of the stack.
constexpr int kMaximumDepth = 64;

// Why a file cannot be used; the text names the problem, never a stored value.
class UnusableFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each value is an object with one member whose name is the value's type.
Json encode(const UserDefaultsValue& value)
{
    return std::visit(
        [](const auto& stored) -> Json {
            using T = std::decay_t<decltype(stored)>;
            if constexpr (std::is_same_v<T, bool>) {
                return {{"boolean", stored}};
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return {{"integer", stored}};
            } else if constexpr (std::is_same_v<T, double>) {
                if (std::isnan(stored)) {
                    return {{"real", "nan"}};
                }
                if (std::isinf(stored)) {
                    return {{"real", stored > 0 ? "inf" : "-inf"}};
                }
                return {{"real", stored}};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return {{"string", stored}};
            } else if constexpr (std::is_same_v<T, foundation::Bytes>) {
                return {{"data", foundation::crypto::hexEncoded(stored)}};
            } else if constexpr (std::is_same_v<T, UserDefaultsArray>) {
                Json array = Json::array();
                for (const UserDefaultsValue& element : stored) {
                    array.push_back(encode(element));
                }
                return {{"array", std::move(array)}};
            } else {
                Json dictionary = Json::object();
                for (const auto& [key, element] : stored) {
                    dictionary[key] = encode(element);
                }
                return {{"dictionary", std::move(dictionary)}};
            }
        },
        value.storage());
}

double decodeReal(const Json& body)
{
    if (body.is_number()) {
        return body.get<double>();
    }
    if (body == "nan") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (body == "inf" || body == "-inf") {
        return body == "inf" ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    throw UnusableFile("a real value is not a number");
}

UserDefaultsValue decode(const Json& json, int depth)
{
    if (depth > kMaximumDepth) {
        throw UnusableFile("values are nested too deeply");
    }
    if (!json.is_object() || json.size() != 1) {
        throw UnusableFile("a value is not tagged with its type");
    }
    const std::string& type = json.begin().key();
    const Json& body = json.begin().value();
    if (type == "boolean" && body.is_boolean()) {
        return body.get<bool>();
    }
    if (type == "integer" && body.is_number_integer()) {
        if (body.is_number_unsigned() && body.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
            throw UnusableFile("an integer is out of range");
        }
        return body.get<int64_t>();
    }
    if (type == "real") {
        return decodeReal(body);
    }
    if (type == "string" && body.is_string()) {
        return body.get<std::string>();
    }
    if (type == "data" && body.is_string()) {
        if (auto bytes = foundation::crypto::hexDecoded(body.get<std::string>())) {
            return std::move(*bytes);
        }
        throw UnusableFile("a data value is not hexadecimal");
    }
    if (type == "array" && body.is_array()) {
        UserDefaultsArray array;
        for (const Json& element : body) {
            array.push_back(decode(element, depth + 1));
        }
        return array;
    }
    if (type == "dictionary" && body.is_object()) {
        UserDefaultsDictionary dictionary;
        for (const auto& [key, element] : body.items()) {
            dictionary.emplace(key, decode(element, depth + 1));
        }
        return dictionary;
    }
    throw UnusableFile("a value of type \"" + type + "\" is malformed");
}

foundation::Bytes serialize(const UserDefaultsDictionary& values)
{
    Json storedValues = Json::object();
    for (const auto& [key, value] : values) {
        storedValues[key] = encode(value);
    }
    const Json document = {{"format", kFormatVersion}, {"values", std::move(storedValues)}};
    // Text is UTF-8 throughout the program; should a stray invalid byte arrive anyway, it is
    // stored as U+FFFD rather than failing the write.
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    return foundation::utf8Bytes(text);
}

UserDefaultsDictionary deserialize(const foundation::Bytes& contents)
{
    Json document;
    try {
        document = Json::parse(foundation::asChars(contents));
    } catch (const Json::parse_error& error) {
        // The parser's own message quotes the text it read, which may be a stored value.
        throw UnusableFile("not valid JSON at byte " + std::to_string(error.byte));
    }
    if (!document.is_object() || document.value("format", Json()) != kFormatVersion) {
        throw UnusableFile("not a user defaults file of format " + std::to_string(kFormatVersion));
    }
    const auto storedValues = document.find("values");
    if (storedValues == document.end() || !storedValues->is_object()) {
        throw UnusableFile("no values");
    }
    UserDefaultsDictionary values;
    for (const auto& [key, value] : storedValues->items()) {
        try {
            values.emplace(key, decode(value, 1));
        } catch (const UnusableFile& error) {
            throw UnusableFile(std::string(error.what()) + " under the key \"" + key + "\"");
        }
    }
    return values;
}

struct LoadedFile {
    enum class State { missing, loaded, unusable };
    State state = State::missing;
    UserDefaultsDictionary values;
    foundation::Bytes contents;
    std::string problem;
};

LoadedFile readDomainFile(const fs::path& path)
{
    try {
        foundation::Bytes contents = foundation::files::readFile(path);
        UserDefaultsDictionary values = deserialize(contents);
        return {LoadedFile::State::loaded, std::move(values), std::move(contents), {}};
    } catch (const foundation::files::FileError& error) {
        if (error.isNotFound()) {
            return {};
        }
        return {LoadedFile::State::unusable, {}, {}, error.message()};
    } catch (const UnusableFile& error) {
        return {LoadedFile::State::unusable, {}, {}, error.what()};
    }
}

// Renames an unusable file to the first free "<file>.corrupt-<n>"; returns the new name,
// or a description of the failure.
std::string setAside(const fs::path& path)
{
    for (int number = 1;; ++number) {
        fs::path aside = path;
        aside += ".corrupt-" + std::to_string(number);
        std::error_code error;
        if (fs::exists(aside, error)) {
            continue;
        }
        fs::rename(path, aside, error);
        if (error) {
            return "it could not be kept aside (" + error.message() + ")";
        }
        return "it was kept as " + aside.string();
    }
}

void fill(InMemoryUserDefaults& domain, UserDefaultsDictionary values)
{
    for (auto& [key, value] : values) {
        domain.set(key, std::move(value));
    }
}

}  // namespace

fs::path JsonFileUserDefaults::standardFilePath()
{
    return foundation::files::configurationDirectory() / "Quillora" / "defaults.json";
}

JsonFileUserDefaults::JsonFileUserDefaults(fs::path file, ProblemReporter reportProblem,
                                           WriteSystemCall writeSystemCall)
    : file_(std::move(file)), reportProblem_(std::move(reportProblem)), writeSystemCall_(std::move(writeSystemCall)),
      writer_([this]() -> foundation::Job { return [this, values = values_.values()] { write(values); }; })
{
    load();
}

JsonFileUserDefaults::~JsonFileUserDefaults() { writer_.flush(); }

fs::path JsonFileUserDefaults::backupFile() const
{
    fs::path backup = file_;
    backup += ".bak";
    return backup;
}

void JsonFileUserDefaults::load()
{
    LoadedFile current = readDomainFile(file_);
    if (current.state == LoadedFile::State::loaded) {
        fill(values_, std::move(current.values));
        fileContents_ = std::move(current.contents);
        return;
    }
    if (current.state == LoadedFile::State::missing) {
        return;
    }

    std::string message = "The user defaults file " + file_.string() + " cannot be used (" + current.problem + "); " +
                          setAside(file_) + "; ";
    LoadedFile backup = readDomainFile(backupFile());
    if (backup.state == LoadedFile::State::loaded) {
        fill(values_, std::move(backup.values));
        message += "its last good copy " + backupFile().string() + " was restored.";
        writer_.scheduleWrite();
    } else if (backup.state == LoadedFile::State::unusable) {
        message += "its backup cannot be used either (" + backup.problem + "), " + setAside(backupFile()) +
                   "; the user defaults start empty.";
    } else {
        message += "there is no backup; the user defaults start empty.";
    }
    report(message);
}

void JsonFileUserDefaults::write(const UserDefaultsDictionary& values)
{
    namespace files = foundation::files;
    const files::AtomicWriteOptions options{.userOnly = true, .writeSystemCall = writeSystemCall_};
    std::string problem;
    bool saved = false;
    try {
        files::createDirectories(file_.parent_path());
        const foundation::Bytes contents = serialize(values);
        // The file about to be replaced becomes the backup; there is none before the first
        // write. A backup that cannot be replaced keeps its previous contents.
        if (fileContents_) {
            try {
                files::writeFileAtomically(backupFile(), *fileContents_, options);
            } catch (const files::FileError& error) {
                problem = "The backup of the user defaults could not be replaced: " + error.message();
            }
        }
        files::writeFileAtomically(file_, contents, options);
        fileContents_ = contents;
        saved = true;
    } catch (const files::FileError& error) {
        problem = "The user defaults could not be saved: " + error.message();
    }
    lastWriteFailed_ = !saved;
    // A disk that stays full is reported once, not at every change that tries again.
    const WriteOutcome outcome = !saved            ? WriteOutcome::notSaved
                                 : problem.empty() ? WriteOutcome::saved
                                                   : WriteOutcome::savedWithoutBackup;
    if (outcome != WriteOutcome::saved && outcome != lastWriteOutcome_) {
        report(problem);
    }
    lastWriteOutcome_ = outcome;
}

void JsonFileUserDefaults::report(const std::string& message) const
{
    if (reportProblem_) {
        reportProblem_(message);
    } else {
        std::cerr << "[UserDefaults] " << message << std::endl;
    }
}

std::optional<UserDefaultsValue> JsonFileUserDefaults::value(std::string_view key) const { return values_.value(key); }

void JsonFileUserDefaults::set(std::string_view key, UserDefaultsValue value)
{
    values_.set(key, std::move(value));
    writer_.scheduleWrite();
}

void JsonFileUserDefaults::remove(std::string_view key)
{
    if (values_.contains(key)) {
        values_.remove(key);
        writer_.scheduleWrite();
    }
}

std::vector<std::string> JsonFileUserDefaults::keys() const { return values_.keys(); }

bool JsonFileUserDefaults::flush()
{
    writer_.flush();
    return !lastWriteFailed_;
}

}  // namespace quillora::platform
