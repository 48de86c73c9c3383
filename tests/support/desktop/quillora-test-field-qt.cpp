// A Qt Widgets window with the fields every desktop test types into, driven over a line protocol
// so that a test sees what the application itself holds (see TestField.h for the protocol; the
// Qt program also answers "clipboard", see reportClipboard()):
//     quillora-test-field-qt [--title TEXT] [--instance NAME] [--class NAME] [--position X,Y]
//                            [--width PIXELS] [--tab-stays yes]
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

QString escaped(const QString& text)
{
    QString out;
    for (const QChar character : text) {
        switch (character.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += character;
        }
    }
    return out;
}

QString unescaped(const QString& text)
{
    QString out;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index] != '\\' || index + 1 == text.size()) {
            out += text[index];
            continue;
        }
        const QChar next = text[++index];
        out += next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next == 't' ? QChar('\t') : next;
    }
    return out;
}

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Qt's global coordinates are logical: a screen keeps its native top-left corner and its size
// is divided by the device pixel ratio.
QRect toXPixels(const QRect& logical, const QWidget* widget)
{
    const QScreen* screen = widget->screen();
    const double ratio = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    const QPointF topLeft = QPointF(logical.topLeft() - origin) * ratio + QPointF(origin);
    return QRect(topLeft.toPoint(), (QSizeF(logical.size()) * ratio).toSize());
}

QString rectText(const QRect& rect)
{
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// How long this thread has waited for a processor so far, in microseconds (the kernel's run-queue
// wait); -1 where the kernel does not tell. On a busy machine it tells a key this program handled
// late because it got no processor from one held up on its way here.
qint64 runQueueWait()
{
    FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    const int read = file != nullptr ? std::fscanf(file, "%llu %llu", &running, &waiting) : 0;
    if (file != nullptr) {
        std::fclose(file);
    }
    return read == 2 ? static_cast<qint64>(waiting / 1000) : -1;
}

// Every key press the focused field gets, with the moment it came (the monotonic clock,
// microseconds), its X keysym and the thread's run-queue wait then. With --tab-stays, Tab and Shift-Tab never move the
// focus: a single-line field ignores them and the multi-line one inserts its tab for Tab only.
class KeyLog : public QObject {
public:
    explicit KeyLog(bool tabStays) : tabStays_(tabStays) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget()) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Qt's key event time is not the server's, so this field reports none (0).
        say(QStringLiteral("key %1 %2 0 waited=%3")
                .arg(key->nativeVirtualKey(), 0, 16)
                .arg(static_cast<qint64>(now.tv_sec) * 1000000 + now.tv_nsec / 1000)
                .arg(runQueueWait()));
        if (!tabStays_) {
            return false;
        }
        return key->key() == Qt::Key_Backtab ||
               (key->key() == Qt::Key_Tab && qobject_cast<QPlainTextEdit*>(watched) == nullptr);
    }

private:
    bool tabStays_;
};

class FieldWindow : public QWidget {
public:
    // Says "ready" with every frame once the window is on the screen.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!ready_ && event->type() == QEvent::Expose && windowHandle() != nullptr && windowHandle()->isExposed()) {
            ready_ = true;
            say(QStringLiteral("ready"));
            reportAll();
        }
        return QWidget::eventFilter(watched, event);
    }

    FieldWindow()
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(makeField(QStringLiteral("single")));
        layout->addWidget(makeField(QStringLiteral("multi")));
        layout->addWidget(makeField(QStringLiteral("password")));
        label_ = new QLabel(QStringLiteral("Quillora test field"), this);
        layout->addWidget(label_);
        connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            say(QStringLiteral("focused ") +
                (now != nullptr && !now->objectName().isEmpty() ? now->objectName() : QStringLiteral("none")));
            if (now != nullptr && !now->objectName().isEmpty()) {
                reportCaret(now);
            }
        });
    }

    void command(const QString& line)
    {
        const QString verb = line.section(' ', 0, 0);
        const QString name = line.section(' ', 1, 1);
        QWidget* field = findChild<QWidget*>(name);
        if (verb == QLatin1String("report")) {
            reportAll();
            // Frames are also reported when the window moves: only this line ends a report.
            say(QStringLiteral("reported"));
        } else if (verb == QLatin1String("quit")) {
            qApp->quit();
        } else if (verb == QLatin1String("clipboard")) {
            reportClipboard();
        } else if (field == nullptr) {
            say(QStringLiteral("error unknown field or command: ") + escaped(line));
        } else if (verb == QLatin1String("focus")) {
            // The keys the server had for the window before this command go where the focus was,
            // as they would before a click elsewhere: a round trip, and every event it brought.
            QGuiApplication::sync();
            activateWindow();
            field->setFocus(Qt::OtherFocusReason);
        } else if (verb == QLatin1String("unfocus")) {
            // The window stays active with no focused widget in it.
            field->clearFocus();
        } else if (verb == QLatin1String("set")) {
            const QString text = unescaped(line.section(' ', 2, -1, QString::SectionIncludeTrailingSep));
            if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                edit->setText(text);
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
                plain->setPlainText(text);
            }
        } else if (verb == QLatin1String("select")) {
            const int start = line.section(' ', 2, 2).toInt();
            const int length = line.section(' ', 3, 3).toInt();
            if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                edit->setSelection(start, length);
            } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
                QTextCursor cursor = plain->textCursor();
                cursor.setPosition(start);
                cursor.setPosition(start + length, QTextCursor::KeepAnchor);
                plain->setTextCursor(cursor);
            }
        } else if (verb == QLatin1String("recreate")) {
            const bool hadFocus = field->hasFocus();
            auto* layout = static_cast<QVBoxLayout*>(this->layout());
            const int index = layout->indexOf(field);
            delete field;
            QWidget* fresh = makeField(name);
            layout->insertWidget(index, fresh);
            fresh->show();
            if (hadFocus) {
                fresh->setFocus(Qt::OtherFocusReason);
            }
            reportField(fresh);
        } else {
            say(QStringLiteral("error unknown command: ") + escaped(line));
        }
    }

    // "clipboard FORMAT HEX" for each format the clipboard offers, then "clipboard end".
    static void reportClipboard()
    {
        if (const QMimeData* data = QApplication::clipboard()->mimeData()) {
            for (const QString& format : data->formats()) {
                say(QStringLiteral("clipboard ") + format + QLatin1Char(' ') +
                    QString::fromLatin1(data->data(format).toHex()));
            }
        }
        say(QStringLiteral("clipboard end"));
    }

    void reportAll()
    {
        QWidget* focused = QApplication::focusWidget();
        say(QStringLiteral("focused ") + (focused != nullptr ? focused->objectName() : QStringLiteral("none")));
        for (const char* name : {"single", "multi", "password"}) {
            reportField(findChild<QWidget*>(QLatin1String(name)));
        }
        say(QStringLiteral("frame label ") + rectText(globalFrame(label_)));
        say(QStringLiteral("frame window ") + rectText(globalFrame(this)));
    }

protected:
    // A window that moved or changed size moved its fields.
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        reportFramesIfReady();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        reportFramesIfReady();
    }

private:
    void reportFramesIfReady()
    {
        if (!ready_) {
            return;
        }
        for (const char* name : {"single", "multi", "password"}) {
            QWidget* field = findChild<QWidget*>(QLatin1String(name));
            say(QStringLiteral("frame ") + field->objectName() + ' ' + rectText(globalFrame(field)));
        }
        say(QStringLiteral("frame window ") + rectText(globalFrame(this)));
    }

    QWidget* makeField(const QString& name)
    {
        QWidget* field = nullptr;
        if (name == QLatin1String("multi")) {
            auto* plain = new QPlainTextEdit(this);
            connect(plain, &QPlainTextEdit::textChanged, this, [plain] { reportText(plain); });
            connect(plain, &QPlainTextEdit::cursorPositionChanged, this, [plain] { reportCaret(plain); });
            field = plain;
        } else {
            auto* edit = new QLineEdit(this);
            if (name == QLatin1String("password")) {
                edit->setEchoMode(QLineEdit::Password);
            }
            connect(edit, &QLineEdit::textChanged, this, [edit] { reportText(edit); });
            connect(edit, &QLineEdit::cursorPositionChanged, this, [edit] { reportCaret(edit); });
            field = edit;
        }
        field->setObjectName(name);
        field->setAccessibleName(name);
        return field;
    }

    static QString textOf(QWidget* field)
    {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            // A password field reports how many characters it holds, never which.
            return edit->echoMode() == QLineEdit::Normal ? edit->text() : QString(edit->text().size(), '*');
        }
        return static_cast<QPlainTextEdit*>(field)->toPlainText();
    }

    static QRect globalFrame(QWidget* widget)
    {
        return toXPixels(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()), widget);
    }

    static void reportText(QWidget* field)
    {
        say(QStringLiteral("text ") + field->objectName() + ' ' + escaped(textOf(field)));
        reportCaret(field);
    }

    static void reportCaret(QWidget* field)
    {
        QRect caret;
        if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
            const QRect local = plain->cursorRect();
            caret = QRect(plain->viewport()->mapToGlobal(local.topLeft()), local.size());
        } else {
            const QRect local = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            caret = QRect(field->mapToGlobal(local.topLeft()), local.size());
        }
        say(QStringLiteral("caret ") + field->objectName() + ' ' + rectText(toXPixels(caret, field)));
    }

    static void reportField(QWidget* field)
    {
        say(QStringLiteral("text ") + field->objectName() + ' ' + escaped(textOf(field)));
        reportCaret(field);
        say(QStringLiteral("frame ") + field->objectName() + ' ' + rectText(globalFrame(field)));
    }

    QLabel* label_ = nullptr;
    bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QString title = QStringLiteral("Quillora test field");
    QString instance;
    QString className = QStringLiteral("QuilloraTestField");
    QPoint position(0, 0);
    int width = 420;
    bool tabStays = false;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string option = argv[index];
        const QString value = QString::fromUtf8(argv[index + 1]);
        if (option == "--title") {
            title = value;
        } else if (option == "--instance") {
            instance = value;
        } else if (option == "--class") {
            className = value;
        } else if (option == "--position") {
            position = QPoint(value.section(',', 0, 0).toInt(), value.section(',', 1, 1).toInt());
        } else if (option == "--width") {
            width = value.toInt();
        } else if (option == "--tab-stays") {
            tabStays = value == QLatin1String("yes");
        }
    }
    // Qt's X11 platform takes WM_CLASS's instance from RESOURCE_NAME and its class from the
    // application name.
    if (!instance.isEmpty()) {
        qputenv("RESOURCE_NAME", instance.toUtf8());
    }
    QApplication application(argc, argv);
    // A steady caret: screenshots of the field then show the same pixels whenever they are taken.
    QApplication::setCursorFlashTime(0);
    QApplication::setApplicationName(className);
    KeyLog keyLog(tabStays);
    application.installEventFilter(&keyLog);

    FieldWindow window;
    window.setWindowTitle(title);
    window.move(position);
    window.resize(width, 260);
    window.winId();  // creates the native window to watch
    window.windowHandle()->installEventFilter(&window);
    window.show();
    window.activateWindow();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            application.quit();  // the test is gone
            return;
        }
        pending.append(buffer, count);
        // A command that runs the event loop (focus) ends before the next one starts.
        input.setEnabled(false);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            window.command(line);
        }
        input.setEnabled(true);
    });
    return application.exec();
}
