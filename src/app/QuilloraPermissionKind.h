#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The privacy permissions the application asks for. The raw value is also the anchor of the
// permission's list in the system's privacy settings.
enum class QuilloraPermissionKind {
    accessibility,
    inputMonitoring,
    screenRecording,
};

template <>
inline constexpr std::array<QuilloraPermissionKind, 3> allCases<QuilloraPermissionKind>{
    QuilloraPermissionKind::accessibility,
    QuilloraPermissionKind::inputMonitoring,
    QuilloraPermissionKind::screenRecording,
};

constexpr std::string_view toRawValue(QuilloraPermissionKind kind)
{
    switch (kind) {
    case QuilloraPermissionKind::accessibility: return "Privacy_Accessibility";
    case QuilloraPermissionKind::inputMonitoring: return "Privacy_ListenEvent";
    case QuilloraPermissionKind::screenRecording: return "Privacy_ScreenCapture";
    }
    return {};
}

// The user-defaults key that records that the permission was granted at least once.
constexpr std::string_view grantedEverKey(QuilloraPermissionKind kind)
{
    switch (kind) {
    case QuilloraPermissionKind::accessibility: return "quilloraAccessibilityGrantedEver";
    case QuilloraPermissionKind::inputMonitoring: return "quilloraInputMonitoringGrantedEver";
    case QuilloraPermissionKind::screenRecording: return "quilloraScreenRecordingGrantedEver";
    }
    return {};
}

// The link to the permission's list in the system's privacy settings. Kept as data: the Linux
// build has no such settings pane and shows its own guidance instead.
std::string privacySettingsURL(QuilloraPermissionKind kind);

}  // namespace quillora
