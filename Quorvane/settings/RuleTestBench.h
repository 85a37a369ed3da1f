#pragma once

#include "settings/RuleTestResult.h"

#include <QLineEdit>
#include <QWidget>

class MatchPreview;
class QMouseEvent;
class SettingsStore;
class ThemedLabel;

// The field of the rule test bench. What is typed here may be a secret, so a mouse
// selection is never offered as the X11 PRIMARY selection, which any program can read
// and capture does not watch. Pasting into it with the middle button still works.
class BenchField final : public QLineEdit
{
    Q_OBJECT

public:
    explicit BenchField(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// Where the user pastes any text and sees which built-in rule catches it and what the
// guard would do under the current per-category actions. Only scans: nothing typed
// here is stored, logged or handed to capture. The scan runs on a worker, one at a
// time, always on the newest text; the field's length is bounded by the line edit.
class RuleTestBench final : public QWidget
{
    Q_OBJECT

public:
    explicit RuleTestBench(SettingsStore &store, QWidget *parent = nullptr);
    ~RuleTestBench() override;

    QLineEdit *field() const { return m_field; }
    const RuleTestResult &result() const { return m_result; }
    // The result line of the match box, or the placeholder's text.
    QString resultText() const;
    // The rule tag ("rule <id>"); empty without a match.
    QString ruleText() const;
    // The preview as drawn: its first lines, at most two.
    QStringList previewLines() const;
    bool isScanning() const { return m_running; }

signals:
    // The result of the newest text is on screen.
    void resultShown();

private:
    void rescan();
    void showResult(const RuleTestResult &result);

    SettingsStore &m_store;
    BenchField *m_field;
    QWidget *m_matchBox;
    ThemedLabel *m_matchLine;
    ThemedLabel *m_ruleTag;
    MatchPreview *m_preview;
    QWidget *m_placeholderBox;
    ThemedLabel *m_placeholder;
    RuleTestResult m_result;
    bool m_running = false;
    bool m_stale = false; // the text changed while a scan ran
};
