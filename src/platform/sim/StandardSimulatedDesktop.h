#pragma once

#include "platform/sim/SimulatedDesktop.h"

namespace quillora::platform {

// The desktop most tests and the demonstration start from, built with the same builder they
// use to add what they need. Top-left global points on a 1440 x 900 screen; every field
// holds no text at first.
//
// - TextEdit ("com.apple.TextEdit"), frontmost: a window with a multi-line text area, which
//   is focused, and a single-line field below it.
// - Google Chrome ("com.google.Chrome"): asleep until "AXManualAccessibility" is set on its
//   application element; a window with a web area at "https://mail.example.com/compose"
//   holding a focused text area.
// - Calendar ("com.apple.iCal"): a control of role "AXDateTimeArea", a button with the
//   identifier "start-datepicker" and the event's title field, which is focused.
// - WeChat ("com.tencent.xinWeChat"): a focused message field that exposes no text.
// - Safari ("com.apple.Safari"): a sign-in page with an e-mail field and a focused password
//   field.
struct StandardSimulatedDesktop {
    using ElementId = SimulatedDesktop::ElementId;

    struct TextEdit {
        ProcessIdentifier process = 0;
        ElementId window{};
        ElementId textArea{};
        ElementId singleLineField{};
    };
    struct Chrome {
        ProcessIdentifier process = 0;
        ElementId window{};
        ElementId webArea{};
        ElementId textArea{};
    };
    struct Calendar {
        ProcessIdentifier process = 0;
        ElementId window{};
        ElementId dateTimeArea{};
        ElementId startDatePicker{};
        ElementId titleField{};
    };
    struct WeChat {
        ProcessIdentifier process = 0;
        ElementId window{};
        ElementId messageField{};
    };
    struct Safari {
        ProcessIdentifier process = 0;
        ElementId window{};
        ElementId webArea{};
        ElementId emailField{};
        ElementId passwordField{};
    };

    TextEdit textEdit;
    Chrome chrome;
    Calendar calendar;
    WeChat weChat;
    Safari safari;

    static StandardSimulatedDesktop build(SimulatedDesktop& desktop);
};

}  // namespace quillora::platform
