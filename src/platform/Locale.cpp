#include "platform/Locale.h"

#include "foundation/ProcessInfo.h"
#include "foundation/Regex.h"

#include <unicode/locid.h>

#include <atomic>

namespace quillora::platform {

namespace {

std::atomic<const Locale*> overrideLocale{nullptr};

constexpr const char* kPosixLocale = "en_US_POSIX";

std::optional<std::string> nonEmpty(const char* part)
{
    if (part == nullptr || *part == '\0') {
        return std::nullopt;
    }
    return std::string(part);
}

}  // namespace

Locale Locale::current()
{
    if (const Locale* locale = overrideLocale.load(std::memory_order_acquire)) {
        return *locale;
    }
    return fromEnvironment(foundation::ProcessInfo::current().environment());
}

Locale Locale::fromEnvironment(const std::map<std::string, std::string>& environment)
{
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto found = environment.find(variable);
        if (found != environment.end() && !found->second.empty()) {
            name = found->second;
            break;
        }
    }
    name = name.substr(0, name.find_first_of(".@"));
    // "C", "POSIX" and anything else that is not a plain locale name (a language, then
    // script, region or variant parts) are the POSIX locale.
    static const foundation::Regex localeName("^[A-Za-z]{2,3}(_[A-Za-z0-9]{1,8})*$");
    if (!localeName.hasMatch(name)) {
        return Locale(kPosixLocale);
    }
    return Locale(name);
}

std::optional<std::string> Locale::languageCode() const
{
    return nonEmpty(icu::Locale(identifier_.c_str()).getLanguage());
}

std::optional<std::string> Locale::regionCode() const
{
    return nonEmpty(icu::Locale(identifier_.c_str()).getCountry());
}

Locale::Override::Override(Locale locale)
    : locale_(std::move(locale)), previous_(overrideLocale.exchange(&locale_, std::memory_order_acq_rel))
{
}

Locale::Override::~Override() { overrideLocale.store(previous_, std::memory_order_release); }

}  // namespace quillora::platform
