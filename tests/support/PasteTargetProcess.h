#pragma once

// The paste-target helper of the X11 paste tests (tests/linux/PasteTarget.cpp): a
// second application with two text fields, A and B, reporting their text.

#include <QHash>
#include <QList>
#include <QProcess>
#include <QTest>

class PasteTargetProcess
{
public:
    ~PasteTargetProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool start(const QString &program)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program);
        if (!m_process.waitForStarted(60000))
            return false;
        return QTest::qWaitFor([this] { return readLines(), windowA != 0; }, 60000);
    }

    // Sends a command and waits for its answer.
    bool command(const QByteArray &command)
    {
        m_process.write(command + '\n');
        return QTest::qWaitFor([&] { return readLines(), m_done.contains(command); }, 60000);
    }

    // The latest text of a field.
    QString text(char field)
    {
        readLines();
        return m_texts.value(field);
    }

    quint64 windowA = 0;
    quint64 windowB = 0;

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
            if (words.first() == "ready" && words.size() == 3) {
                windowA = words.at(1).toULongLong();
                windowB = words.at(2).toULongLong();
            } else if (words.first() == "text" && words.size() >= 2) {
                m_texts.insert(words.at(1).at(0), QString::fromUtf8(QByteArray::fromHex(words.value(2))));
            } else if (words.first() == "done") {
                m_done.append(words.mid(1).join(' '));
            }
        }
    }

    QProcess m_process;
    QHash<char, QString> m_texts;
    QList<QByteArray> m_done;
};
