/* The throwaway desktop's helper, run by with-test-desktop.sh on its display:
 *     quillora-test-desktop-tool set-monitors WxH+X+Y[,WxH+X+Y...]
 *         sets RandR 1.5 monitors: the first is bound to the server's one output, replaces
 *         that output's automatic monitor and is primary; the others have no output.
 *     quillora-test-desktop-tool wait-window-manager SECONDS
 *         returns once a window manager has set _NET_SUPPORTING_WM_CHECK on the root window,
 *         watching the property's changes; fails after SECONDS.
 *     quillora-test-desktop-tool prime-keyboard -
 *         taps Shift through XTEST. The server's keyboard then takes the XTEST device's key
 *         map, and clients that are told of that change (a window manager releases and
 *         grabs its key chords again) are told before they start rather than in a test. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int setMonitors(Display* display, const char* list)
{
    Window root = DefaultRootWindow(display);
    /* The server accepts RandR 1.5 requests only from clients that asked for that version. */
    int major = 1, minor = 5;
    if (!XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
        fprintf(stderr, "quillora-test-desktop-tool: the X server has no RandR 1.5\n");
        return 1;
    }
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (resources == NULL || resources->noutput < 1) {
        fprintf(stderr, "quillora-test-desktop-tool: the X server has no RandR output\n");
        return 1;
    }
    char* copy = strdup(list);
    char* saveState = NULL;
    int index = 0;
    for (char* monitor = strtok_r(copy, ",", &saveState); monitor != NULL;
         monitor = strtok_r(NULL, ",", &saveState), ++index) {
        int width = 0, height = 0, x = 0, y = 0;
        if (sscanf(monitor, "%dx%d+%d+%d", &width, &height, &x, &y) != 4 || width <= 0 || height <= 0) {
            fprintf(stderr, "quillora-test-desktop-tool: bad monitor %s (WxH+X+Y)\n", monitor);
            free(copy);
            return 2;
        }
        char name[32];
        snprintf(name, sizeof name, "TEST-%d", index + 1);
        XRRMonitorInfo* info = XRRAllocateMonitor(display, index == 0 ? 1 : 0);
        info->name = XInternAtom(display, name, False);
        info->primary = index == 0;
        info->automatic = False;
        info->x = x;
        info->y = y;
        info->width = width;
        info->height = height;
        /* 96 pixels per inch */
        info->mwidth = width * 254 / 960;
        info->mheight = height * 254 / 960;
        if (index == 0) {
            info->outputs[0] = resources->outputs[0];
            XRRSetOutputPrimary(display, root, resources->outputs[0]);
        }
        XRRSetMonitor(display, root, info);
        XRRFreeMonitors(info);
    }
    free(copy);
    XRRFreeScreenResources(resources);
    XSync(display, False);
    return 0;
}

static int hasWindowManager(Display* display, Atom check)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    int found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == Success &&
                type == XA_WINDOW && count == 1;
    if (data != NULL) {
        XFree(data);
    }
    return found;
}

static int waitForWindowManager(Display* display, double seconds)
{
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!hasWindowManager(display, check)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        double left = seconds - (double)(now.tv_sec - start.tv_sec) - (double)(now.tv_nsec - start.tv_nsec) / 1e9;
        if (left <= 0) {
            fprintf(stderr, "quillora-test-desktop-tool: no window manager after %g s\n", seconds);
            return 1;
        }
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, (int)(left * 1000) + 1);
    }
    return 0;
}

static int primeKeyboard(Display* display)
{
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        return 0;
    }
    KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XSync(display, False);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: quillora-test-desktop-tool set-monitors LIST | wait-window-manager SECONDS | prime-keyboard -\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "quillora-test-desktop-tool: cannot open the display\n");
        return 1;
    }
    int status = 2;
    if (strcmp(argv[1], "set-monitors") == 0) {
        status = setMonitors(display, argv[2]);
    } else if (strcmp(argv[1], "wait-window-manager") == 0) {
        status = waitForWindowManager(display, atof(argv[2]));
    } else if (strcmp(argv[1], "prime-keyboard") == 0) {
        status = primeKeyboard(display);
    } else {
        fprintf(stderr, "quillora-test-desktop-tool: unknown command %s\n", argv[1]);
    }
    XCloseDisplay(display);
    return status;
}
