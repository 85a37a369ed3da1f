// A separate application to paste into, for the paste tests: two windows, "A" and "B",
// each with a text field. Prints "ready <window A> <window B>" once both are shown and
// "text <A|B> <hex of UTF-8>" whenever a field changes. Commands on standard input, one
// per line, each answered with "done <command>":
//   nofocus <A|B>   the window refuses the keyboard focus from now on
//   close <A|B>     the window is destroyed
//   report          prints "text" lines for both fields
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void report(const char *name, const QLineEdit *field)
{
    say(QByteArray("text ") + name + ' ' + field->text().toUtf8().toHex());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QLineEdit a, b;
    a.setWindowTitle(QStringLiteral("Paste target A"));
    b.setWindowTitle(QStringLiteral("Paste target B"));
    a.setGeometry(40, 40, 320, 60);
    b.setGeometry(420, 40, 320, 60);
    QObject::connect(&a, &QLineEdit::textChanged, [&a] { report("A", &a); });
    QObject::connect(&b, &QLineEdit::textChanged, [&b] { report("B", &b); });
    a.show();
    b.show();
    say("ready " + QByteArray::number(a.winId()) + ' ' + QByteArray::number(b.winId()));

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            const QList<QByteArray> words = command.split(' ');
            QLineEdit *field = words.value(1) == "A" ? &a : words.value(1) == "B" ? &b : nullptr;
            if (words.first() == "nofocus" && field)
                field->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, true);
            else if (words.first() == "close" && field)
                field->windowHandle()->destroy();
            else if (words.first() == "report") {
                report("A", &a);
                report("B", &b);
            }
            say("done " + command);
        }
    });
    return app.exec();
}
