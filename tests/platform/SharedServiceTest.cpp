#include "platform/SharedService.h"

#include "platform/HardwareInfo.h"
#include "platform/InstalledServices.h"
#include "platform/LanguageRecognizer.h"
#include "platform/MemoryPressureSource.h"
#include "platform/Pasteboard.h"
#include "platform/PowerState.h"
#include "platform/SpellChecker.h"
#include "platform/TextMeasurer.h"
#include "platform/URLSession.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedSpellChecker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

// A service nobody installed fails at its first use, naming itself, instead of quietly
// reaching the desktop.
TEST(SharedServiceTest, AServiceNobodyInstalledFailsNamingItself)
{
    const std::vector<std::pair<std::string, std::function<void()>>> services{
        {"HardwareInfo", [] { HardwareInfo::shared(); }},
        {"LanguageRecognizer", [] { LanguageRecognizer::shared(); }},
        {"MemoryPressureSource", [] { MemoryPressureSource::shared(); }},
        {"Pasteboard", [] { Pasteboard::general(); }},
        {"PowerState", [] { PowerState::shared(); }},
        {"SpellChecker", [] { SpellChecker::shared(); }},
        {"TextMeasurer", [] { TextMeasurer::shared(); }},
        {"URLSession", [] { URLSession::shared(); }},
    };
    for (const auto& [name, use] : services) {
        try {
            use();
            ADD_FAILURE() << name << " answered without an installed implementation";
        } catch (const ServiceNotInstalled& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(name + ": no implementation installed")) << error.what();
        }
    }
}

TEST(SharedServiceTest, ScopesNestAndRestoreThePreviousInstance)
{
    ScriptedSpellChecker outer;
    ScriptedSpellChecker inner;
    {
        const SpellChecker::Install installOuter(outer);
        EXPECT_EQ(&SpellChecker::shared(), &outer);
        {
            const SpellChecker::Install installInner(inner);
            EXPECT_EQ(&SpellChecker::shared(), &inner);
        }
        EXPECT_EQ(&SpellChecker::shared(), &outer);
    }
    EXPECT_THROW(SpellChecker::shared(), ServiceNotInstalled);
}

TEST(SharedServiceTest, InstalledServicesKeepTheirImplementationsInstalledUntilTheyEnd)
{
    {
        InstalledServices services;
        ScriptedSpellChecker& checker = services.install<SpellChecker, ScriptedSpellChecker>("de_DE");
        ScriptedHardwareInfo& hardware = services.install<HardwareInfo, ScriptedHardwareInfo>();
        const InstalledServices moved = std::move(services);
        EXPECT_EQ(&SpellChecker::shared(), &checker);
        EXPECT_EQ(SpellChecker::shared().language(), "de_DE");
        EXPECT_EQ(&HardwareInfo::shared(), &hardware);
    }
    EXPECT_THROW(SpellChecker::shared(), ServiceNotInstalled);
    EXPECT_THROW(HardwareInfo::shared(), ServiceNotInstalled);
}

}  // namespace
}  // namespace quillora::platform
