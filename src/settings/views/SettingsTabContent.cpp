#include "settings/views/SettingsTabContent.h"

namespace quillora {

SettingsTabContent::SettingsTabContent(Context context) : context_(std::move(context)) {}

SettingsTabContent::~SettingsTabContent() = default;

}  // namespace quillora
