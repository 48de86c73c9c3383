#include "platform/linux/X11ScreenGeometry.h"

#include <xcb/randr.h>

#include <algorithm>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace quillora::platform {

namespace {

// RandR's notices as Xlib events of their type and nothing more: without a converter of its own
// for an extension's events Xlib drops them, and the library that has one (libXrandr) would ask
// the server about the extension without a bound first.
Bool keepRandrEvent(Display* display, XEvent* event, xEvent* wire)
{
    event->xany.type = wire->u.u.type & 0x7F;
    event->xany.serial = _XSetLastRequestRead(display, reinterpret_cast<xGenericReply*>(wire));
    event->xany.send_event = (wire->u.u.type & 0x80) != 0;
    event->xany.display = display;
    event->xany.window = 0;
    return True;
}

}  // namespace

X11ScreenGeometry::X11ScreenGeometry(X11Display& display) : display_(display)
{
    events_ = display_.addEventHandler([this](const XEvent& event) { handle(event); });
    follow();
}

void X11ScreenGeometry::follow()
{
    if (following_ || !display_.isConnected()) {
        return;
    }
    workAreaAtom_ = display_.atom("_NET_WORKAREA");
    currentDesktopAtom_ = display_.atom("_NET_CURRENT_DESKTOP");
    if (workAreaAtom_ == 0 || currentDesktopAtom_ == 0 ||
        !display_.selectEvents(display_.rootWindow(), PropertyChangeMask | StructureNotifyMask)) {
        return;
    }
    if (const xcb_query_extension_reply_t* randr = display_.extension(xcb_randr_id)) {
        // Monitors came with version 1.5; the server sends the notices of the version the client
        // said it speaks.
        const auto version =
            display_.await(xcb_randr_query_version(display_.connection(), 1, 5), xcb_randr_query_version_reply);
        if (!version) {
            return;
        }
        if (version->major_version > 1 || version->minor_version >= 5) {
            Display* native = display_.native();
            XESetWireToEvent(native, randr->first_event + XCB_RANDR_SCREEN_CHANGE_NOTIFY, keepRandrEvent);
            XESetWireToEvent(native, randr->first_event + XCB_RANDR_NOTIFY, keepRandrEvent);
            xcb_randr_select_input(display_.connection(), static_cast<xcb_window_t>(display_.rootWindow()),
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
            randrFirstEvent_ = randr->first_event;
        }
    }
    // What was read before the notices were selected may have changed unseen.
    monitorsKnown_ = workAreasKnown_ = currentDesktopKnown_ = false;
    following_ = true;
}

void X11ScreenGeometry::handle(const XEvent& event)
{
    if (event.type == PropertyNotify && event.xproperty.window == display_.rootWindow()) {
        if (event.xproperty.atom == workAreaAtom_) {
            workAreasKnown_ = false;
        } else if (event.xproperty.atom == currentDesktopAtom_) {
            currentDesktopKnown_ = false;
        }
    } else if ((event.type == ConfigureNotify && event.xconfigure.window == display_.rootWindow()) ||
               (randrFirstEvent_ >= 0 && (event.type == randrFirstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                          event.type == randrFirstEvent_ + XCB_RANDR_NOTIFY))) {
        // A monitor set or deleted by hand tells of itself only through the root's configure
        // notice; a change of outputs, modes or the screen through RandR's notices.
        monitorsKnown_ = false;
    }
}

void X11ScreenGeometry::readMonitors()
{
    const xcb_query_extension_reply_t* randr = display_.extension(xcb_randr_id);
    if (randr == nullptr) {
        // Without RandR there are no monitors to know; a server that did not answer is asked again.
        monitorsKnown_ = display_.isResponsive();
        monitors_.clear();
        return;
    }
    ++monitorReads_;
    const auto reply = display_.await(
        xcb_randr_get_monitors(display_.connection(), static_cast<xcb_window_t>(display_.rootWindow()), 1),
        xcb_randr_get_monitors_reply);
    if (!reply) {
        return;
    }
    std::vector<XMonitor> found;
    std::vector<XAtomId> names;
    for (auto each = xcb_randr_get_monitors_monitors_iterator(reply.get()); each.rem > 0;
         xcb_randr_monitor_info_next(&each)) {
        const xcb_randr_monitor_info_t& info = *each.data;
        XMonitor monitor;
        monitor.frame = {static_cast<double>(info.x), static_cast<double>(info.y), static_cast<double>(info.width),
                         static_cast<double>(info.height)};
        monitor.primary = info.primary != 0;
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(each.data);
        monitor.outputs.assign(outputs, outputs + xcb_randr_monitor_info_outputs_length(each.data));
        found.push_back(std::move(monitor));
        names.push_back(info.name);
    }
    const std::vector<std::string> readNames = display_.atomNames(names);
    for (std::size_t index = 0; index < found.size(); ++index) {
        if (readNames[index].empty() && names[index] != 0) {
            return;  // a name not answered: the whole list is read again next time
        }
        found[index].name = readNames[index];
    }
    std::stable_partition(found.begin(), found.end(), [](const XMonitor& monitor) { return monitor.primary; });
    monitors_ = std::move(found);
    monitorsKnown_ = following_;
}

std::vector<XMonitor> X11ScreenGeometry::monitors()
{
    if (!display_.isConnected()) {
        return {};
    }
    follow();
    if (!monitorsKnown_) {
        readMonitors();
    }
    return monitors_;
}

std::optional<XPixelRect> X11ScreenGeometry::workArea()
{
    if (!display_.isConnected()) {
        return std::nullopt;
    }
    follow();
    if (!workAreasKnown_) {
        auto read = display_.readCardinals(display_.rootWindow(), "_NET_WORKAREA");
        // Not answered: what was known stands.
        if (display_.isResponsive()) {
            workAreas_ = std::move(read);
            workAreasKnown_ = following_;
        }
    }
    const std::optional<std::vector<std::uint32_t>>& areas = workAreas_;
    if (!areas || areas->size() < 4) {
        return std::nullopt;
    }
    // One rectangle per virtual desktop; the current desktop's counts.
    std::size_t desktop = currentDesktop().value_or(0);
    if ((desktop + 1) * 4 > areas->size()) {
        desktop = 0;
    }
    const std::uint32_t* area = areas->data() + desktop * 4;
    return XPixelRect{static_cast<double>(area[0]), static_cast<double>(area[1]), static_cast<double>(area[2]),
                      static_cast<double>(area[3])};
}

std::optional<std::uint32_t> X11ScreenGeometry::currentDesktop()
{
    if (!display_.isConnected()) {
        return std::nullopt;
    }
    follow();
    if (!currentDesktopKnown_) {
        const auto read = display_.readCardinal(display_.rootWindow(), "_NET_CURRENT_DESKTOP");
        if (display_.isResponsive()) {
            currentDesktop_ = read;
            currentDesktopKnown_ = following_;
        }
    }
    return currentDesktop_;
}

}  // namespace quillora::platform
