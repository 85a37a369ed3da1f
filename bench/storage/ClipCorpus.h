#pragma once

// A reproducible history of mixed text clips for the storage benchmarks: mostly prose,
// then code, links, Han text (alone or mixed with Latin, so pinyin is filled) and JSON.

#include "FakeClock.h"

#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "records/NewClip.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabasePool.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <memory>

class ClipCorpus
{
public:
    explicit ClipCorpus(quint32 seed) : m_random(seed) {}

    // Clip number n; the number is part of the text, so no two clips are the same.
    QString clipText(int n)
    {
        const int pick = m_random.bounded(100);
        if (pick < 45)
            return latin(6 + m_random.bounded(60)) + QStringLiteral(". #%1").arg(n);
        if (pick < 63) {
            QStringList lines;
            for (int i = 0, c = 2 + m_random.bounded(12); i < c; ++i)
                lines.append(pickFrom(codeLines()));
            lines.append(QStringLiteral("// %1").arg(n));
            return lines.join(u'\n');
        }
        if (pick < 78)
            return QStringLiteral("https://www.example%1.org/%2/%3?item=%4")
                .arg(m_random.bounded(500))
                .arg(pickFrom(latinWords()), pickFrom(latinWords()))
                .arg(n);
        if (pick < 86)
            return han(2 + m_random.bounded(20)) + QStringLiteral("。%1").arg(n);
        if (pick < 93)
            return latin(1 + m_random.bounded(8)) + u' ' + han(1 + m_random.bounded(8)) + u' '
                + latin(m_random.bounded(6)) + QStringLiteral(" %1").arg(n);
        return QStringLiteral("{\"id\": %1, \"name\": \"%2\", \"tags\": [\"%3\"]}").arg(n).arg(latin(2), latin(1));
    }

    // A text clip as the capture path hands it to the repository.
    NewClip clip(int n)
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = clipText(n);
        clip.sourceBundle = pickFrom(sources());
        return clip;
    }

    // The time clip n of the history was copied: one second apart.
    static QDateTime timeOf(qint64 n) { return QDateTime::fromSecsSinceEpoch(1'700'000'000 + n, QTimeZone::utc()); }

    // Stores clips 0 to count - 1 through the real insert (hash lookup, pinyin, rail and
    // both full-text indexes, as in use) in one transaction, then checkpoints. Returns
    // the seconds it took.
    double fill(ClipDatabase &database, const ClipRepository &repository, int count)
    {
        QElapsedTimer timer;
        timer.start();
        database.pool().write([&](Connection &db) {
            for (int i = 0; i < count; ++i)
                repository.insert(db, clip(i), timeOf(i), true);
        });
        database.checkpoint();
        return timer.elapsed() / 1000.0;
    }

private:
    static const QStringList &latinWords()
    {
        static const QStringList words = QStringLiteral(
            "the a of and to in is it that for on with as was at by from this have not are but be or "
            "meeting notes tomorrow morning project budget review please send report before friday "
            "afternoon customer feedback release schedule draft version invoice address street city "
            "weather garden coffee library station ticket window river mountain configuration server "
            "deployment password reset account update document summary question answer market price")
                                             .split(u' ');
        return words;
    }

    static const QStringList &hanPhrases()
    {
        static const QStringList phrases = QStringLiteral(
            "你好 世界 北京 上海 会议 明天 早上 项目 预算 报告 剪贴板 历史记录 搜索 拼音 客户 反馈 "
            "版本 天气 咖啡 图书馆 车站 发送 文件 服务器 的 我们 请 地址")
                                               .split(u' ');
        return phrases;
    }

    static const QStringList &codeLines()
    {
        static const QStringList lines = {
            QStringLiteral("for (int i = 0; i < count; ++i) {"),
            QStringLiteral("    total += values[i] * weight;"),
            QStringLiteral("if (!response.ok) throw new Error(response.statusText);"),
            QStringLiteral("def handle(request):\n    return JsonResponse({'ok': True})"),
            QStringLiteral("SELECT id, name FROM users WHERE active = 1 ORDER BY name;"),
            QStringLiteral("const result = await fetch(url, { method: 'POST', body });"),
            QStringLiteral("git commit -m \"fix the build\" && git push origin main"),
            QStringLiteral("}"),
        };
        return lines;
    }

    static const QStringList &sources()
    {
        static const QStringList apps = {QStringLiteral("org.mozilla.firefox"), QStringLiteral("org.gnome.Terminal"),
                                         QStringLiteral("code"),                QStringLiteral("org.kde.kate"),
                                         QStringLiteral("com.slack.Slack"),     QStringLiteral("org.telegram.desktop")};
        return apps;
    }

    const QString &pickFrom(const QStringList &list) { return list.at(m_random.bounded(int(list.size()))); }

    QString latin(int count)
    {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out.append(pickFrom(latinWords()));
        return out.join(u' ');
    }

    QString han(int count)
    {
        QString out;
        for (int i = 0; i < count; ++i)
            out += pickFrom(hanPhrases());
        return out;
    }

    QRandomGenerator m_random;
};

// A real encrypted store in a temporary folder, filled with `count` corpus clips.
struct CorpusStore
{
    CorpusStore(quint32 seed, int count) : corpus(seed), filled(count)
    {
        database = std::make_unique<ClipDatabase>(folder.filePath(QStringLiteral("clips.sqlite")), keys, clock);
        repository = std::make_unique<ClipRepository>(*database);
        const double seconds = corpus.fill(*database, *repository, count);
        clipCount = repository->count();
        std::fprintf(stderr, "built %lld clips in %.1f s\n", static_cast<long long>(clipCount), seconds);
    }

    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x5a')};
    FakeClock clock; // nothing here waits for a timer
    ClipCorpus corpus;
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipRepository> repository;
    int filled;            // clips 0 to filled - 1 are stored
    qint64 clipCount = 0;  // rows right after filling
};
