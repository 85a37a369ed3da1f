// A separate process that owns the clipboard the way other applications do, for the
// clipboard tests. Prints "ready" once it owns the clipboard, then serves requests until
// it is killed. Some modes misbehave on purpose.
#include "ClipboardOwnerContent.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <functional>
#include <utility>
#include <cstdio>
#include <unistd.h>

namespace {

// Announces plain text but never delivers it, or dies when asked.
class MisbehavingMimeData : public QMimeData
{
public:
    explicit MisbehavingMimeData(bool exitOnRead) : m_exitOnRead(exitOnRead) { }

    QStringList formats() const override { return {QStringLiteral("text/plain")}; }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &, QMetaType) const override
    {
        // Leaves at once, with no destructors or exit handlers, so the request being served is
        // never answered.
        if (m_exitOnRead)
            ::_exit(0);
        // pause() returns after a handled signal, so the loop is what keeps the request blocked.
        // It also blocks the thread's event loop, and control never reaches the end of the
        // function.
        for (;;)
            ::pause();
    }

private:
    bool m_exitOnRead;
};

// Offers a password-manager hint that cannot be read: refused, never answered, or the
// owner exits when asked for it.
class UnreadableHintMimeData : public QMimeData
{
public:
    enum class Behaviour { refuse, hang, exit };
    explicit UnreadableHintMimeData(Behaviour behaviour) : m_behaviour(behaviour) { }

    QStringList formats() const override
    {
        return {QStringLiteral("text/plain"), QStringLiteral("x-kde-passwordManagerHint")};
    }
    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType) const override
    {
        // Every format but the hint gets the secret text, so a reader that skips the hint can
        // still read the clipboard in all three behaviours.
        if (mimeType != u"x-kde-passwordManagerHint")
            return ClipboardOwnerContent::secret().toUtf8();
        if (m_behaviour == Behaviour::exit)
            ::_exit(0);
        if (m_behaviour == Behaviour::hang) {
            for (;;)
                ::pause();
        }
        // An invalid variant means no data, although formats() lists the hint.
        return QVariant();
    }

private:
    Behaviour m_behaviour;
};

// Plain text that calls `onRead` (once, from the event loop) when it is first read.
class WatchedMimeData : public QMimeData
{
public:
    explicit WatchedMimeData(std::function<void()> onRead) : m_onRead(std::move(onRead)) { }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        // The exchange empties the callback, so a second read schedules nothing. The zero timer
        // puts the call off until this read has returned; a callback that sets the clipboard
        // replaces this very object, which must not happen while it is still answering.
        if (m_onRead && mimeType.startsWith(u"text/"))
            QTimer::singleShot(0, std::exchange(m_onRead, {}));
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    // Mutable because retrieveData() is const and yet has to use the callback up.
    mutable std::function<void()> m_onRead;
};

void say(const char *line)
{
    std::printf("%s\n", line);
    // Standard output into a pipe is buffered in blocks, so without the flush a waiting parent
    // would not see the line.
    std::fflush(stdout);
}

// Builds what the clipboard will offer in the given mode. The caller owns the result; null means
// an unknown mode or a file that did not open. Branches that need a class of their own delete the
// plain object first.
QMimeData *contentFor(const QString &mode)
{
    using namespace ClipboardOwnerContent;
    auto *data = new QMimeData;
    if (mode == u"text") {
        data->setText(plainText());
    } else if (mode == u"html") {
        data->setHtml(html());
        data->setText(htmlText());
    } else if (mode == u"png") {
        data->setData(QStringLiteral("image/png"), encodeImage(image(), "png"));
    } else if (mode == u"qtimage") {
        // Hands over the image itself and leaves the encoding to Qt, where the png and tiff modes
        // offer bytes already encoded.
        data->setImageData(image());
    } else if (mode == u"tiff") {
        data->setData(QStringLiteral("image/tiff"), encodeImage(image(), "tiff"));
    } else if (mode == u"files") {
        data->setUrls(files());
        data->setText(QStringLiteral("a b.txt\nhostname"));
    } else if (mode == u"gnome-files") {
        QByteArray list = "copy";
        for (const QUrl &url : files())
            list += '\n' + url.toEncoded();
        data->setData(QStringLiteral("x-special/gnome-copied-files"), list);
    } else if (mode == u"secret") {
        data->setText(secret());
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    } else if (mode == u"cloud-key") {
        data->setText(textWithCloudKey());
    } else if (mode == u"internal") {
        data->setText(plainText());
        data->setData(QStringLiteral("application/x-quorvane-internal"), QByteArray());
    } else if (mode == u"file") {
        // The text of the file named next.
        QFile file(QCoreApplication::arguments().value(2));
        // With no second argument the name is empty and opening fails too; main() then exits with
        // code 2.
        if (!file.open(QIODevice::ReadOnly)) {
            delete data;
            return nullptr;
        }
        data->setText(QString::fromUtf8(file.readAll()));
    } else if (mode == u"hang-data") {
        delete data;
        return new MisbehavingMimeData(false);
    } else if (mode == u"exit-on-read") {
        delete data;
        return new MisbehavingMimeData(true);
    } else if (mode == u"hint-refused") {
        delete data;
        return new UnreadableHintMimeData(UnreadableHintMimeData::Behaviour::refuse);
    } else if (mode == u"hint-hang") {
        delete data;
        return new UnreadableHintMimeData(UnreadableHintMimeData::Behaviour::hang);
    } else if (mode == u"hint-exit") {
        delete data;
        return new UnreadableHintMimeData(UnreadableHintMimeData::Behaviour::exit);
    } else if (mode == u"hang-targets") {
        // The content is ordinary here; main() does the hanging once the event loop runs.
        data->setText(plainText());
    } else if (mode == u"pair") {
        // The second copy 50 ms after the first was read; says "second" when made.
        delete data;
        data = new WatchedMimeData([] {
            QTimer::singleShot(50, [] {
                QGuiApplication::clipboard()->setText(pairSecond());
                say("second");
            });
        });
        data->setText(pairFirst());
    } else if (mode == u"burst") {
        // Sets copy 1 only; the timer in main() carries on from copy 2.
        data->setText(burstText(1));
    } else if (mode == u"lines") {
        data->setText(QStringLiteral("lines 0"));
    } else {
        delete data;
        return nullptr;
    }
    return data;
}

} // namespace

int runRawOwner(const QString &mode, const QString &argument);
int runRacingOwners(const QString &mode);

int main(int argc, char **argv)
{
    // These modes branch off before a QGuiApplication exists, and their result becomes the exit
    // code. A missing argument is passed on as an empty string.
    if (argc > 1 && QByteArray(argv[1]).startsWith("raw-"))
        return runRawOwner(QString::fromLatin1(argv[1]), argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (argc > 1 && QByteArray(argv[1]).startsWith("race-"))
        return runRacingOwners(QString::fromLatin1(argv[1]));
    // Must come before the application object, which picks its platform plugin when constructed;
    // this makes it X11 even in a Wayland session.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    QMimeData *data = contentFor(mode);
    if (!data) {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard()) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    // Printed only after the ownership check, because ClipboardOwnerProcess::start() waits for
    // this line before it looks for the clipboard change.
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == u"burst") {
        // A new copy every millisecond; says "done" after the last.
        auto *timer = new QTimer(&app);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(1);
        // The counter starts at 1 since that copy is already set. The first tick sets copy 2 and
        // the 499th sets copy 500, which equals burstCount and stops the timer.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, n = 1]() mutable {
            QGuiApplication::clipboard()->setText(ClipboardOwnerContent::burstText(++n));
            if (n == ClipboardOwnerContent::burstCount) {
                timer->stop();
                say("done");
            }
        });
        timer->start();
    }
    if (mode == u"lines") {
        // Copies each line read from standard input; says "set" after each.
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        // The pending bytes live in the lambda between calls, so a line split over two reads is
        // put together again: after "ab\ncd", "ab" is copied and "cd" waits for its newline.
        QObject::connect(input, &QSocketNotifier::activated, &app, [input, pending = QByteArray()]() mutable {
            char chunk[4096];
            const ssize_t read = ::read(STDIN_FILENO, chunk, sizeof chunk);
            // Zero is the end of input and a negative value an error; both end the program. At the
            // end of input the descriptor stays readable, so the notifier is switched off to keep
            // it from firing again.
            if (read <= 0) {
                input->setEnabled(false);
                QGuiApplication::quit();
                return;
            }
            pending.append(chunk, qsizetype(read));
            // One read may bring several lines, so the search is repeated after each line is
            // removed.
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
                const QByteArray text = pending.left(end);
                pending.remove(0, end + 1);
                // An empty line changes nothing and gets no "set", so a sender must not wait for
                // one.
                if (text.isEmpty())
                    continue;
                QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
                say("set");
            }
        });
    }
    if (mode == u"hang-targets") {
        // Owns the clipboard but answers nobody, not even what it holds.
        QTimer::singleShot(0, [] {
            // Starts only once the event loop runs, after "ready" is out, and then blocks the
            // thread that would serve requests.
            for (;;)
                ::pause();
        });
    }
    return app.exec();
}
