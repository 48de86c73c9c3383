#pragma once

#include <map>
#include <optional>
#include <string>

namespace quillora::platform {

// The user's current locale, for language-dependent wording and comparisons. Its
// identifier is an ICU/POSIX locale name such as "en_US", "de_CH" or "sr_Latn_RS", usable
// with the foundation's locale-aware text functions.
//
// On Linux the current locale is the one that names the user's language for messages:
// LC_ALL, else LC_MESSAGES, else LANG (the first that is set and not empty), without its
// encoding (".UTF-8") and modifier ("@euro"). The POSIX locale ("C", "POSIX", or none at
// all) is "en_US_POSIX": US English rules that no user setting changes. Tests set the
// locale for a scope with Locale::Override. current() may be called from any thread.
class Locale {
public:
    class Override;

    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

    static Locale current();
    // The locale that a process with this environment has.
    static Locale fromEnvironment(const std::map<std::string, std::string>& environment);

    const std::string& identifier() const { return identifier_; }
    // The language code ("en"), none when the identifier names none.
    std::optional<std::string> languageCode() const;
    // The region code ("US", or three digits such as "419"), none when the identifier names none.
    std::optional<std::string> regionCode() const;

    bool operator==(const Locale&) const = default;

private:
    std::string identifier_;
};

// Makes `locale` the current locale for its scope (tests). Scopes nest; end them in
// reverse order.
class Locale::Override {
public:
    explicit Override(Locale locale);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    Locale locale_;
    const Locale* previous_;
};

}  // namespace quillora::platform
