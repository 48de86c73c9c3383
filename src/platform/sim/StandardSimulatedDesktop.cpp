#include "platform/sim/StandardSimulatedDesktop.h"

namespace quillora::platform {

namespace {

using ElementId = SimulatedDesktop::ElementId;

ProcessIdentifier launch(SimulatedDesktop& desktop, std::string name, std::string bundleIdentifier,
                         std::string bundleLocation, bool isChromium = false)
{
    SimulatedDesktop::ApplicationSpec spec;
    spec.name = std::move(name);
    spec.bundleIdentifier = std::move(bundleIdentifier);
    spec.bundleLocation = std::move(bundleLocation);
    spec.acceptsManualAccessibility = isChromium;
    spec.asleepUntilManualAccessibility = isChromium;
    return desktop.launch(std::move(spec));
}

ElementId webArea(SimulatedDesktop& desktop, ElementId parent, foundation::Rect frame, std::string url)
{
    return desktop.addElement(parent, {"AXWebArea", std::nullopt, frame,
                                       AccessibilityDictionary{{"AXURL", AccessibilityURL{std::move(url)}}}});
}

ElementId field(SimulatedDesktop& desktop, ElementId parent, SimulatedTextFieldKind kind, foundation::Rect frame,
                std::string label, std::string labelAttribute = "AXPlaceholderValue")
{
    SimulatedDesktop::TextFieldSpec spec;
    spec.kind = kind;
    spec.frame = frame;
    spec.attributes.insert_or_assign(std::move(labelAttribute), AccessibilityValue(std::move(label)));
    return desktop.addTextField(parent, std::move(spec));
}

}  // namespace

StandardSimulatedDesktop StandardSimulatedDesktop::build(SimulatedDesktop& desktop)
{
    StandardSimulatedDesktop standard;
    using Kind = SimulatedTextFieldKind;

    Chrome& chrome = standard.chrome;
    chrome.process = launch(desktop, "Google Chrome", "com.google.Chrome", "/Applications/Google Chrome.app", true);
    chrome.window = desktop.addWindow(chrome.process, {"Compose - Mail", {160, 120, 960, 640}});
    const ElementId chromeGroup = desktop.addElement(chrome.window, {"AXGroup", std::nullopt, std::nullopt, {}});
    chrome.webArea = webArea(desktop, chromeGroup, {160, 172, 960, 588}, "https://mail.example.com/compose");
    chrome.textArea =
        field(desktop, chrome.webArea, Kind::multiLine, {200, 400, 600, 160}, "Message Body", "AXDescription");
    desktop.focus(chrome.textArea);

    Calendar& calendar = standard.calendar;
    calendar.process = launch(desktop, "Calendar", "com.apple.iCal", "/System/Applications/Calendar.app");
    calendar.window = desktop.addWindow(calendar.process, {"Calendar", {240, 100, 900, 600}});
    calendar.dateTimeArea =
        desktop.addElement(calendar.window, {"AXDateTimeArea", std::nullopt, foundation::Rect{260, 140, 200, 24}, {}});
    calendar.startDatePicker =
        desktop.addElement(calendar.window, {"AXButton", std::nullopt, foundation::Rect{260, 180, 120, 24},
                                             AccessibilityDictionary{{"AXIdentifier", "start-datepicker"}}});
    calendar.titleField = field(desktop, calendar.window, Kind::singleLine, {260, 220, 300, 24}, "New Event");
    desktop.focus(calendar.titleField);

    WeChat& weChat = standard.weChat;
    weChat.process = launch(desktop, "WeChat", "com.tencent.xinWeChat", "/Applications/WeChat.app");
    weChat.window = desktop.addWindow(weChat.process, {"WeChat", {300, 150, 1000, 700}});
    weChat.messageField =
        field(desktop, weChat.window, Kind::multiLine, {580, 740, 700, 90}, "Message", "AXDescription");
    SimulatedProviderBehaviours noText;
    noText.exposesNoText = true;
    desktop.setProviderBehaviours(weChat.messageField, noText);
    desktop.focus(weChat.messageField);

    Safari& safari = standard.safari;
    safari.process = launch(desktop, "Safari", "com.apple.Safari", "/Applications/Safari.app");
    safari.window = desktop.addWindow(safari.process, {"Sign In", {120, 80, 1000, 700}});
    safari.webArea = webArea(desktop, safari.window, {120, 132, 1000, 648}, "https://accounts.example.com/signin");
    safari.emailField = field(desktop, safari.webArea, Kind::singleLine, {400, 300, 300, 24}, "Email");
    safari.passwordField = field(desktop, safari.webArea, Kind::secure, {400, 340, 300, 24}, "Password");
    desktop.focus(safari.passwordField);

    TextEdit& textEdit = standard.textEdit;
    textEdit.process = launch(desktop, "TextEdit", "com.apple.TextEdit", "/System/Applications/TextEdit.app");
    textEdit.window = desktop.addWindow(textEdit.process, {"Untitled", {80, 60, 720, 520}});
    const ElementId scrollArea =
        desktop.addElement(textEdit.window, {"AXScrollArea", std::nullopt, foundation::Rect{80, 88, 720, 440}, {}});
    textEdit.textArea = field(desktop, scrollArea, Kind::multiLine, {80, 88, 720, 440}, "Document", "AXDescription");
    textEdit.singleLineField = field(desktop, textEdit.window, Kind::singleLine, {100, 540, 300, 24}, "Find");
    desktop.focus(textEdit.textArea);
    desktop.activate(textEdit.process);
    return standard;
}

}  // namespace quillora::platform
