/* A GTK 3 window with the fields every desktop test types into, driven over a line protocol so
 * that a test sees what the application itself holds (see TestField.h for the protocol):
 *     quillora-test-field-gtk [--title TEXT] [--instance NAME] [--class NAME] [--position X,Y]
 *                             [--width PIXELS] [--tab-stays yes] */
#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GtkWidget* window;
static GtkWidget* box;
static GtkWidget* label;
static gboolean ready;
static gboolean tabStays;

static void say(const char* format, ...) G_GNUC_PRINTF(1, 2);
static void say(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    putchar('\n');
    fflush(stdout);
}

static char* escaped(const char* text)
{
    GString* out = g_string_new(NULL);
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '\\': g_string_append(out, "\\\\"); break;
        case '\n': g_string_append(out, "\\n"); break;
        case '\r': g_string_append(out, "\\r"); break;
        case '\t': g_string_append(out, "\\t"); break;
        default: g_string_append_c(out, *p);
        }
    }
    return g_string_free(out, FALSE);
}

static char* unescaped(const char* text)
{
    GString* out = g_string_new(NULL);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\\' || p[1] == '\0') {
            g_string_append_c(out, *p);
            continue;
        }
        ++p;
        g_string_append_c(out, *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p == 't' ? '\t' : *p);
    }
    return g_string_free(out, FALSE);
}

static GtkWidget* field(const char* name)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* found = NULL;
    for (GList* child = children; child != NULL; child = child->next) {
        if (strcmp(gtk_widget_get_name(child->data), name) == 0) {
            found = child->data;
        }
    }
    g_list_free(children);
    return found;
}

/* A rectangle in the widget's own coordinates, in global X pixels. */
static void sayRect(const char* kind, GtkWidget* widget, int x, int y, int width, int height)
{
    int inWindowX = 0, inWindowY = 0, originX = 0, originY = 0;
    gtk_widget_translate_coordinates(widget, window, x, y, &inWindowX, &inWindowY);
    GdkWindow* native = gtk_widget_get_window(window);
    if (native != NULL) {
        gdk_window_get_origin(native, &originX, &originY);
    }
    const int scale = gtk_widget_get_scale_factor(widget);
    say("%s %s %d %d %d %d", kind, gtk_widget_get_name(widget), (originX + inWindowX) * scale,
        (originY + inWindowY) * scale, width * scale, height * scale);
}

static void reportCaret(GtkWidget* widget)
{
    if (GTK_IS_ENTRY(widget)) {
        GtkEntry* entry = GTK_ENTRY(widget);
        const char* text = gtk_entry_get_text(entry);
        const int position = gtk_editable_get_position(GTK_EDITABLE(entry));
        const int byteIndex = (int)(g_utf8_offset_to_pointer(text, position) - text);
        PangoRectangle strong;
        pango_layout_get_cursor_pos(gtk_entry_get_layout(entry), gtk_entry_text_index_to_layout_index(entry, byteIndex),
                                    &strong, NULL);
        int offsetX = 0, offsetY = 0;
        gtk_entry_get_layout_offsets(entry, &offsetX, &offsetY);
        /* The layout offsets are in the entry's own coordinates. */
        sayRect("caret", widget, offsetX + PANGO_PIXELS(strong.x), offsetY + PANGO_PIXELS(strong.y), 1,
                PANGO_PIXELS(strong.height));
    } else {
        GtkTextView* view = GTK_TEXT_VIEW(widget);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
        GtkTextIter iter;
        gtk_text_buffer_get_iter_at_mark(buffer, &iter, gtk_text_buffer_get_insert(buffer));
        GdkRectangle location;
        gtk_text_view_get_iter_location(view, &iter, &location);
        int x = 0, y = 0;
        gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, location.x, location.y, &x, &y);
        sayRect("caret", widget, x, y, 1, location.height);
    }
}

static void reportText(GtkWidget* widget)
{
    char* text = NULL;
    if (GTK_IS_ENTRY(widget)) {
        GtkEntry* entry = GTK_ENTRY(widget);
        /* A password field reports how many characters it holds, never which. */
        text = gtk_entry_get_visibility(entry) ? g_strdup(gtk_entry_get_text(entry))
                                               : g_strnfill(gtk_entry_get_text_length(entry), '*');
    } else {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    }
    char* shown = escaped(text);
    say("text %s %s", gtk_widget_get_name(widget), shown);
    g_free(shown);
    g_free(text);
}

static void reportFrame(GtkWidget* widget)
{
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    sayRect("frame", widget, 0, 0, allocation.width, allocation.height);
}

static void reportField(GtkWidget* widget)
{
    reportText(widget);
    reportCaret(widget);
    reportFrame(widget);
}

static void reportFocus(void)
{
    GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(window));
    say("focused %s", focused != NULL && gtk_widget_has_focus(focused) ? gtk_widget_get_name(focused) : "none");
}

static void reportAll(void)
{
    reportFocus();
    reportField(field("single"));
    reportField(field("multi"));
    reportField(field("password"));
    reportFrame(label);
    reportFrame(window);
}

static void onTextChanged(GtkWidget* widget)
{
    reportText(widget);
    reportCaret(widget);
}

static void onBufferChanged(GtkTextBuffer* buffer, gpointer view) { (void)buffer, onTextChanged(view); }

static void onCaretMoved(GObject* object, GParamSpec* property, gpointer widget)
{
    (void)object, (void)property;
    reportCaret(widget);
}

static void onMarkSet(GtkTextBuffer* buffer, GtkTextIter* iter, GtkTextMark* mark, gpointer view)
{
    (void)iter;
    if (mark == gtk_text_buffer_get_insert(buffer)) {
        reportCaret(view);
    }
}

static void onFocusChanged(GObject* object, GParamSpec* property, gpointer widget)
{
    (void)object, (void)property;
    reportFocus();
    if (gtk_widget_has_focus(widget)) {
        reportCaret(widget);
    }
}

static GtkWidget* makeField(const char* name)
{
    GtkWidget* widget = NULL;
    if (strcmp(name, "multi") == 0) {
        widget = gtk_text_view_new();
        gtk_widget_set_size_request(widget, -1, 80);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        g_signal_connect(buffer, "changed", G_CALLBACK(onBufferChanged), widget);
        g_signal_connect(buffer, "mark-set", G_CALLBACK(onMarkSet), widget);
    } else {
        widget = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(widget), strcmp(name, "password") != 0);
        g_signal_connect(widget, "changed", G_CALLBACK(onTextChanged), NULL);
        g_signal_connect(widget, "notify::cursor-position", G_CALLBACK(onCaretMoved), widget);
    }
    g_signal_connect(widget, "notify::has-focus", G_CALLBACK(onFocusChanged), widget);
    gtk_widget_set_name(widget, name);
    atk_object_set_name(gtk_widget_get_accessible(widget), name);
    return widget;
}

static void focusField(GtkWidget* widget)
{
    /* The keys the server had for the window before this command go where the focus was, as they
       would before a click elsewhere: a round trip, and every event it brought. */
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    gtk_window_present(GTK_WINDOW(window));
    /* Focusing an entry the usual way selects its text, and typing would replace it. */
    if (GTK_IS_ENTRY(widget)) {
        gtk_entry_grab_focus_without_selecting(GTK_ENTRY(widget));
    } else {
        gtk_widget_grab_focus(widget);
    }
}

/* "type-before-caret-read FIELD N": the next N times a reader asks the field for its caret over
 * AT-SPI, an "x" is typed at the caret first, as a key that lands between the reader's request
 * for the text and the one for the caret. The field's accessible class answers through this. */
static gint (*toolkitCaretOffset)(AtkText* text);

static gint caretOffsetAfterTyping(AtkText* text)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(text));
    const int pending = widget != NULL ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "typed-reads")) : 0;
    if (pending > 0) {
        g_object_set_data(G_OBJECT(widget), "typed-reads", GINT_TO_POINTER(pending - 1));
        if (GTK_IS_ENTRY(widget)) {
            gint position = gtk_editable_get_position(GTK_EDITABLE(widget));
            gtk_editable_insert_text(GTK_EDITABLE(widget), "x", 1, &position);
            gtk_editable_set_position(GTK_EDITABLE(widget), position);
        } else {
            gtk_text_buffer_insert_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), "x", 1);
        }
    }
    return toolkitCaretOffset(text);
}

static void typeBeforeCaretReads(GtkWidget* widget, int count)
{
    AtkTextIface* text = g_type_interface_peek(G_OBJECT_GET_CLASS(gtk_widget_get_accessible(widget)), ATK_TYPE_TEXT);
    if (text == NULL) {
        say("error the field has no accessible text");
        return;
    }
    if (text->get_caret_offset != caretOffsetAfterTyping) {
        if (toolkitCaretOffset != NULL) {
            say("error only one kind of field types before caret reads");
            return;
        }
        toolkitCaretOffset = text->get_caret_offset;
        text->get_caret_offset = caretOffsetAfterTyping;
    }
    g_object_set_data(G_OBJECT(widget), "typed-reads", GINT_TO_POINTER(count));
}

static void command(char* line)
{
    char* verb = strtok(line, " ");
    char* name = strtok(NULL, " ");
    char* rest = strtok(NULL, "");
    if (verb == NULL) {
        return;
    }
    if (strcmp(verb, "report") == 0) {
        reportAll();
        /* Frames are also reported when the window moves: only this line ends a report. */
        say("reported");
        return;
    }
    if (strcmp(verb, "quit") == 0) {
        gtk_main_quit();
        return;
    }
    GtkWidget* widget = name != NULL ? field(name) : NULL;
    if (widget == NULL) {
        say("error unknown field or command: %s", verb);
    } else if (strcmp(verb, "focus") == 0) {
        focusField(widget);
    } else if (strcmp(verb, "unfocus") == 0) {
        /* The window stays active with no focused widget in it. */
        gtk_window_set_focus(GTK_WINDOW(gtk_widget_get_toplevel(widget)), NULL);
    } else if (strcmp(verb, "set") == 0) {
        char* text = unescaped(rest != NULL ? rest : "");
        if (GTK_IS_ENTRY(widget)) {
            gtk_entry_set_text(GTK_ENTRY(widget), text);
        } else {
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), text, -1);
        }
        g_free(text);
    } else if (strcmp(verb, "select") == 0) {
        int start = 0, length = 0;
        if (rest == NULL || sscanf(rest, "%d %d", &start, &length) != 2) {
            say("error select needs START LENGTH");
        } else if (GTK_IS_ENTRY(widget)) {
            gtk_editable_select_region(GTK_EDITABLE(widget), start, start + length);
        } else {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
            GtkTextIter from, to;
            gtk_text_buffer_get_iter_at_offset(buffer, &from, start);
            gtk_text_buffer_get_iter_at_offset(buffer, &to, start + length);
            gtk_text_buffer_select_range(buffer, &to, &from);
        }
    } else if (strcmp(verb, "type-before-caret-read") == 0) {
        typeBeforeCaretReads(widget, rest != NULL ? atoi(rest) : 0);
    } else if (strcmp(verb, "recreate") == 0) {
        const gboolean hadFocus = gtk_widget_has_focus(widget);
        int position = 0;
        gtk_container_child_get(GTK_CONTAINER(box), widget, "position", &position, NULL);
        gtk_widget_destroy(widget);
        GtkWidget* fresh = makeField(name);
        gtk_box_pack_start(GTK_BOX(box), fresh, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(box), fresh, position);
        gtk_widget_show(fresh);
        if (hadFocus) {
            focusField(fresh);
        }
        /* The new widget has its place once the layout has run. */
        while (gtk_events_pending()) {
            gtk_main_iteration();
        }
        reportField(fresh);
    } else {
        say("error unknown command: %s", verb);
    }
}

static gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer data)
{
    (void)condition, (void)data;
    char* line = NULL;
    gsize terminator = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, NULL, &terminator, NULL);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        gtk_main_quit(); /* the test is gone */
        return G_SOURCE_REMOVE;
    }
    if (line != NULL) {
        line[terminator] = '\0';
        command(line);
        g_free(line);
    }
    return G_SOURCE_CONTINUE;
}

/* How long this thread has waited for a processor so far, in microseconds (the kernel's
 * run-queue wait); -1 where the kernel does not tell. On a busy machine it tells a key this
 * program handled late because it got no processor from one held up on its way here. */
static long long runQueueWait(void)
{
    FILE* file = fopen("/proc/thread-self/schedstat", "r");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = file != NULL ? fscanf(file, "%llu %llu", &running, &waiting) : 0;
    if (file != NULL) {
        fclose(file);
    }
    return read == 2 ? (long long)(waiting / 1000) : -1;
}

/* Every key press the window gets, with the moment it came (the monotonic clock, microseconds)
 * and the X server's time of the event (milliseconds), which tells a late server from a late
 * application, and this thread's run-queue wait then.
 * With --tab-stays, Tab and Shift-Tab never move the focus: a single-line field ignores them and
 * the text view inserts its tab for Tab only. */
static gboolean onKeyPressed(GtkWidget* widget, GdkEventKey* event, gpointer data)
{
    (void)widget, (void)data;
    /* What a key that reached the window and did not change the field was: its code, modifiers
       and group, and the widget it went to. */
    GtkWidget* target = gtk_window_get_focus(GTK_WINDOW(window));
    const gint64 now = g_get_monotonic_time();
    say("key %x %" G_GINT64_FORMAT " %" G_GUINT32_FORMAT " waited=%lld code=%u state=%#x group=%u to=%s", event->keyval,
        now, event->time, runQueueWait(), event->hardware_keycode, event->state, event->group,
        target != NULL ? gtk_widget_get_name(target) : "none");
    if (!tabStays) {
        return FALSE;
    }
    GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(window));
    if (event->keyval == GDK_KEY_ISO_Left_Tab || (event->keyval == GDK_KEY_Tab && (event->state & GDK_SHIFT_MASK))) {
        return TRUE;
    }
    return event->keyval == GDK_KEY_Tab && !GTK_IS_TEXT_VIEW(focused);
}

/* A window that moved or changed size moved its fields. */
static gboolean onConfigured(GtkWidget* widget, GdkEvent* event, gpointer data)
{
    (void)widget, (void)event, (void)data;
    if (ready) {
        reportFrame(field("single"));
        reportFrame(field("multi"));
        reportFrame(field("password"));
        reportFrame(window);
    }
    return FALSE;
}

static gboolean onMapped(GtkWidget* widget, GdkEvent* event, gpointer data)
{
    (void)widget, (void)event, (void)data;
    if (!ready) {
        ready = TRUE;
        say("ready");
        reportAll();
    }
    return FALSE;
}

int main(int argc, char** argv)
{
    const char* title = "Quillora test field";
    const char* instance = "quillora-test-field-gtk";
    const char* className = "QuilloraTestField";
    int x = 0, y = 0, width = 420;
    for (int index = 1; index + 1 < argc; index += 2) {
        if (strcmp(argv[index], "--title") == 0) {
            title = argv[index + 1];
        } else if (strcmp(argv[index], "--instance") == 0) {
            instance = argv[index + 1];
        } else if (strcmp(argv[index], "--class") == 0) {
            className = argv[index + 1];
        } else if (strcmp(argv[index], "--position") == 0) {
            sscanf(argv[index + 1], "%d,%d", &x, &y);
        } else if (strcmp(argv[index], "--width") == 0) {
            width = atoi(argv[index + 1]);
        } else if (strcmp(argv[index], "--tab-stays") == 0) {
            tabStays = strcmp(argv[index + 1], "yes") == 0;
        }
    }
    /* WM_CLASS: the instance is the program name, the class the program class. */
    g_set_prgname(instance);
    gtk_init(NULL, NULL);
    /* A steady caret: screenshots of the field then show the same pixels whenever they are taken. */
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, NULL);
    gdk_set_program_class(className); /* gtk_init sets it from the program name */

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_widget_set_name(window, "window");
    gtk_window_move(GTK_WINDOW(window), x, y);
    gtk_window_set_default_size(GTK_WINDOW(window), width, 260);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(onMapped), NULL);
    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigured), NULL);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPressed), NULL);

    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_box_pack_start(GTK_BOX(box), makeField("single"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), makeField("multi"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), makeField("password"), FALSE, FALSE, 0);
    label = gtk_label_new("Quillora test field");
    gtk_widget_set_name(label, "label");
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, onInput, NULL);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
