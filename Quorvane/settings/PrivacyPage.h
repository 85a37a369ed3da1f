#pragma once

#include "guard/GuardAction.h"
#include "guard/GuardLogEntry.h"
#include "guard/SecretCategory.h"
#include "platform/ApplicationCatalog.h"
#include "settings/ChoiceOption.h"
#include "settings/SettingsContext.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppChip;
class ApplicationChooser;
class FlowLayout;
class LedgerSegmented;
class OutlineButton;
class RuleTestBench;
class SettingsStore;
class TealToggle;
class ThemedLabel;

// What the secret guard has caught and what it does: the intercept counters, the panel
// lock, the action of each secret category, the rule test bench and the applications
// whose copies are never captured.
//
// The figures and the excluded applications are read from the store on its own threads
// each time the page is shown. Until the excluded list has been read, nothing that
// hands capture an excluded set can be changed (adding, removing, a category's action):
// a set that was never loaded would replace the stored one. A change of the list is
// stored first and shown once stored; a failure is shown on the page and the list is
// read again from the store.
class PrivacyPage final : public QWidget
{
    Q_OBJECT

public:
    struct RuleRow {
        SecretCategory category;
        QString example;
    };

    explicit PrivacyPage(const SettingsContext &context, QWidget *parent = nullptr);

    // Reads the counters, today's counts and the excluded applications again.
    void load();
    // Opens the chooser of installed applications; the chosen one is added.
    void addExcludedApps();
    // Adds (unless present, letter case ignored) or removes (every entry equal to it,
    // letter case ignored) and stores the new list.
    void addExcludedApp(const QString &bundleID);
    void removeExcludedApp(const QString &bundleID);
    // The toggle's action: authenticates, then turns the lock on or off.
    void setLockEnabled(bool enabled);

    qint64 total() const { return m_total; }
    int todayCount(SecretCategory category) const { return m_today.value(category); }
    // None until read, and after a failed read.
    const std::optional<QStringList> &excluded() const { return m_excluded; }
    bool isStoringExcluded() const { return m_storing; }
    QString lockNote() const;
    QString excludedMessage() const;
    QString actionsNote() const;
    LedgerSegmented *actionControl(SecretCategory category) const { return m_actionControls.value(category); }
    ThemedLabel *todayLabel(SecretCategory category) const { return m_todayLabels.value(category); }
    ThemedLabel *totalLabel() const { return m_totalLabel; }
    TealToggle *lockToggle() const { return m_lockToggle; }
    LedgerSegmented *relockControl() const { return m_relock; }
    QList<AppChip *> chips() const { return m_chips; }
    OutlineButton *addButton() const { return m_addButton; }
    OutlineButton *retryButton() const { return m_retryButton; }
    RuleTestBench *bench() const { return m_bench; }
    ApplicationChooser *chooser() const;

    static const QList<RuleRow> &ruleRows();
    static QString categoryName(SecretCategory category);
    // What a screen reader says for a category's count of today's catches.
    static QString todayName(SecretCategory category, int count);
    static QList<ChoiceOption> actionChoices();
    static QList<ChoiceOption> relockOptions();
    // The category's override, else the strictest default of its rules.
    static GuardAction currentAction(const SettingsStore &store, SecretCategory category);
    // Guard events at or after `startOfToday` per category of a built-in rule.
    static QMap<SecretCategory, int> countsSince(const QList<GuardLogEntry> &entries, const QDateTime &startOfToday);
    // Ascending by the user's collation, letter case ignored; equal ones keep their order.
    static QStringList sortedIdentifiers(QStringList identifiers);

signals:
    // The counters and today's counts of a load are shown.
    void figuresLoaded();
    // The excluded list of a load, or of a change, is shown (or its failure is).
    void excludedShown();
    // The installed applications' names and icons are on the chips.
    void applicationsListed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeCounters();
    QWidget *makeLockSection();
    QWidget *makeRuleTable();
    QWidget *makeExcludedSection();
    void loadExcluded();
    void listApplications();
    void showLock();
    void showActions();
    void showExcluded();
    void storeExcluded(const QStringList &identifiers);
    void pushGuardSettings();
    void chooseAction(SecretCategory category, GuardAction action);

    SettingsContext m_context;
    qint64 m_total = 0;
    QMap<SecretCategory, int> m_today;
    std::optional<QStringList> m_excluded;
    QString m_readFailure; // the last read of the list failed
    QString m_saveFailure; // the last change could not be stored
    bool m_storing = false;
    quint64 m_loadGeneration = 0;
    quint64 m_excludedGeneration = 0;
    QHash<QString, ApplicationEntry> m_installed; // lower-case identifier -> entry
    QFutureWatcher<QList<InstalledApplication>> m_listing;

    ThemedLabel *m_totalLabel = nullptr;
    TealToggle *m_lockToggle = nullptr;
    ThemedLabel *m_lockNote = nullptr;
    LedgerSegmented *m_relock = nullptr;
    QMap<SecretCategory, LedgerSegmented *> m_actionControls;
    QMap<SecretCategory, ThemedLabel *> m_todayLabels;
    ThemedLabel *m_actionsNote = nullptr;
    RuleTestBench *m_bench = nullptr;
    QWidget *m_chipArea = nullptr;
    QList<AppChip *> m_chips;
    FlowLayout *m_flow = nullptr;
    OutlineButton *m_addButton = nullptr;
    ThemedLabel *m_excludedMessage = nullptr;
    OutlineButton *m_retryButton = nullptr;
    QPointer<ApplicationChooser> m_chooser;
};
