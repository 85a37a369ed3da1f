#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// While it lives, the program's log is filtered as a desktop session gets it (the
// program's debugging lines off) and every line that still gets through, from any
// thread, is kept as "category: text". Lines are passed on to the test's handler too.
// With `Lines::debuggingToo` the debugging lines are kept as well, as when
// QT_LOGGING_RULES asks for them.
class SessionLog
{
public:
    enum class Lines { session, debuggingToo };

    explicit SessionLog(Lines kept = Lines::session)
    {
        QLoggingCategory::setFilterRules(kept == Lines::session ? QStringLiteral("app.quorvane.*.debug=false")
                                                                : QStringLiteral("app.quorvane.*.debug=true"));
        s_lines.clear();
        s_previous = qInstallMessageHandler(&SessionLog::handle);
    }
    ~SessionLog()
    {
        qInstallMessageHandler(s_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    SessionLog(const SessionLog &) = delete;
    SessionLog &operator=(const SessionLog &) = delete;

    static QStringList lines()
    {
        QMutexLocker locker(&s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker locker(&s_mutex);
            s_lines.append(QString::fromLatin1(context.category) + QStringLiteral(": ") + message);
        }
        s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};
