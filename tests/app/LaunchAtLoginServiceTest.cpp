#include "app/LaunchAtLoginService.h"

#include "foundation/ProcessInfo.h"
#include "platform/sim/InMemoryLoginItems.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::LoginItemStatus;

TEST(LaunchAtLoginServiceTest, MapsEveryStatus)
{
    const std::string translocated = "/private/var/folders/x/AppTranslocation/ABC/d/Quillora.app";
    struct Case {
        LoginItemStatus status;
        std::optional<std::string> path;
        LaunchAtLoginState state;
    };
    const std::vector<Case> cases = {
        {LoginItemStatus::notRegistered, translocated, LaunchAtLoginState::disabled()},
        {LoginItemStatus::enabled, "/usr/bin/quillora", LaunchAtLoginState::enabled()},
        {LoginItemStatus::requiresApproval, "/usr/bin/quillora", LaunchAtLoginState::requiresApproval()},
        {LoginItemStatus::notFound, translocated,
         LaunchAtLoginState::unavailable("Quit Quillora, then start it once directly from where it is installed. "
                                         "This copy runs from a temporary folder.")},
        {LoginItemStatus::notFound, "/Applications/Quillora.app", LaunchAtLoginState::disabled()},
        {LoginItemStatus::notFound, std::nullopt, LaunchAtLoginState::disabled()},
        {LoginItemStatus::unknown, "/usr/bin/quillora",
         LaunchAtLoginState::unavailable("Open at Login is unavailable for an unknown reason.")},
    };
    for (const Case& c : cases) {
        platform::InMemoryLoginItems items;
        items.setStatus(c.status);
        EXPECT_EQ(LaunchAtLoginService::create(items, c.path)->state().value(), c.state)
            << static_cast<int>(c.status) << " " << c.path.value_or("none");
    }
    EXPECT_NE(LaunchAtLoginState::unavailable("a"), LaunchAtLoginState::unavailable("b"));
}

TEST(LaunchAtLoginServiceTest, SwitchesPublishARedactedErrorAndRefresh)
{
    const foundation::ProcessInfo::Override home(foundation::ProcessInfo({{"HOME", "/home/ada"}}, {"quillora"}));
    platform::InMemoryLoginItems items;
    const auto service = LaunchAtLoginService::create(items, "/usr/bin/quillora");
    std::vector<LaunchAtLoginState> states;
    const foundation::Subscription subscription =
        service->state().publisher().sink([&](const LaunchAtLoginState& state) { states.push_back(state); });

    items.failNextSwitch("Could not write /home/ada/.config/autostart/dev.quillora.app.desktop: Permission denied");
    service->setEnabled(true);
    ASSERT_TRUE(service->lastErrorMessage().value().has_value());
    EXPECT_EQ(service->lastErrorMessage().value()->find("ada"), std::string::npos);
    EXPECT_NE(service->lastErrorMessage().value()->find("<redacted local path>"), std::string::npos)
        << *service->lastErrorMessage().value();
    EXPECT_EQ(states.size(), 2U);  // refreshed after the failure too
    EXPECT_EQ(states.back(), LaunchAtLoginState::disabled());

    items.setRequiresApproval(true);
    service->setEnabled(true);
    EXPECT_EQ(service->lastErrorMessage().value(), std::nullopt);
    EXPECT_EQ(service->state().value(), LaunchAtLoginState::requiresApproval());

    service->setEnabled(false);
    service->refresh();
    service->refresh();
    EXPECT_EQ(states,
              (std::vector<LaunchAtLoginState>{LaunchAtLoginState::disabled(), LaunchAtLoginState::disabled(),
                                               LaunchAtLoginState::requiresApproval(), LaunchAtLoginState::disabled(),
                                               LaunchAtLoginState::disabled(), LaunchAtLoginState::disabled()}));
}

}  // namespace
}  // namespace quillora
