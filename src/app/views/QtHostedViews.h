#pragma once

#include "platform/WindowSystem.h"

class QWidget;

namespace quillora {

// The widgets of the views that the application's windows host: the settings view, the
// onboarding view and the permission reminder view. A view of another kind gets an empty
// widget.
namespace QtHostedViews {

QWidget* makeWidget(platform::HostedView& view);

}  // namespace QtHostedViews

}  // namespace quillora
