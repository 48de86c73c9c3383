#pragma once

#include "menubar/onboarding/views/EngineChoiceStepWidget.h"
#include "platform/WindowSystem.h"

class QWidget;

namespace quillora {

namespace platform {
class UrlOpener;
}

// The widgets of the views that the application's windows host: the settings view, the
// onboarding view and the permission reminder view. A view of another kind gets an empty
// widget.
namespace QtHostedViews {

QWidget* makeWidget(platform::HostedView& view);

// The catalogue the onboarding's engine step embeds: the settings window's, in its compact form
// with the folder actions and the models added to the folder by hand; folders open through
// `opener` (none: they do not open).
EngineCatalogViewFactory engineCatalogue(platform::UrlOpener* opener);

}  // namespace QtHostedViews

}  // namespace quillora
