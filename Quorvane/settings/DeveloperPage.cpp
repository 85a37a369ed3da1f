/*
 * Builds the developer settings as segmented controls bound to the settings store in both
 * directions. A click sends `activated`, whose handler writes the new value to the store; the
 * store's `changed` signal leads back to setSelection with the value read from the store. The
 * three default action controls share makeDefaultActionControl, which also enters them in
 * m_defaultActions, where the `changed` handler looks for them.
 */
#include "settings/DeveloperPage.h"

#include "settings/LedgerSegmented.h"
#include "settings/PageHeader.h"
#include "settings/SectionLabel.h"
#include "settings/SettingRow.h"
#include "preferences/SettingsStore.h"

#include <QVBoxLayout>

DeveloperPage::DeveloperPage(SettingsStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageHeader(tr("Developer"), tr("Transforms and code display."), this));

    // The options carry the enum case as an int, the form the control hands back on a click. The
    // handler turns it into a case again and stores that case's raw value, so the int itself is
    // never saved.
    m_zone = new LedgerSegmented({{int(TimestampZone::local), tr("Local")}, {int(TimestampZone::utc), tr("UTC")}},
                                 int(store.timestampZone().value));
    connect(m_zone, &LedgerSegmented::activated, this, [this](const QVariant &value) {
        m_store.set(SettingsKey::timestampZone, TimestampZone(TimestampZone::Case(value.toInt())).rawValue());
    });
    page->addWidget(new SettingRow(tr("Timestamp time zone"),
                                   tr("Used by timestamp actions and the timestamp tag in the preview."), m_zone, this));

    m_highlight = new LedgerSegmented({{int(CodeHighlightChoice::vault), tr("Vault colors")},
                                       {int(CodeHighlightChoice::monochrome), tr("Monochrome")}},
                                      int(store.codeHighlight()));
    connect(m_highlight, &LedgerSegmented::activated, this,
            [this](const QVariant &value) {
                m_store.set(SettingsKey::codeHighlight, rawValue(CodeHighlightChoice(value.toInt())));
            });
    page->addWidget(new SettingRow(tr("Code highlighting"), tr("Syntax colors in the preview and action results."),
                                   m_highlight, this));

    page->addSpacing(22);
    page->addWidget(new SectionLabel(tr("Default action (Ctrl+K)"), this));
    page->addSpacing(8);
    page->addWidget(new SettingRow(tr("JSON"), tr("Row preselected when Ctrl+K opens on JSON."),
                                   makeDefaultActionControl(DefaultActionKey::json, {tr("Format"), tr("Minify")}),
                                   this));
    page->addWidget(new SettingRow(
        tr("Timestamp"), tr("Row preselected when Ctrl+K opens on a timestamp."),
        makeDefaultActionControl(DefaultActionKey::timestamp, {tr("ISO 8601"), tr("Local time")}), this));
    page->addWidget(new SettingRow(
        tr("JWT"), tr("Row preselected when Ctrl+K opens on a JWT."),
        makeDefaultActionControl(DefaultActionKey::jwt, {tr("Decode payload"), tr("Decode header")}), this));

    // Connected after the controls exist, since the handler uses them without a null check. It
    // passes on what the store returns for the key.
    connect(&store, &SettingsStore::changed, this, [this](SettingsKey key) {
        if (key == SettingsKey::timestampZone)
            m_zone->setSelection(int(m_store.timestampZone().value));
        else if (key == SettingsKey::codeHighlight)
            m_highlight->setSelection(int(m_store.codeHighlight()));
        for (auto it = m_defaultActions.cbegin(); it != m_defaultActions.cend(); ++it) {
            if (key == defaultActionSetting(it.key()))
                it.value()->setSelection(m_store.defaultAction(it.key()));
        }
    });
}

// Labels pair with the ids by position: for JSON the first allowed id is shown as "Format" and the
// second as "Minify". A change in the order or number of the model's ids needs the same change in
// the labels passed in.
LedgerSegmented *DeveloperPage::makeDefaultActionControl(DefaultActionKey key, const QStringList &labels)
{
    // The options are the model's allowed ids in its order, so the first is the default.
    const QStringList ids = allowedDefaultActions(key);
    QList<ChoiceOption> options;
    // value(i) gives an empty label when there are fewer labels than ids, where labels[i] would be
    // out of range.
    for (qsizetype i = 0; i < ids.size(); ++i)
        options.append({ids[i], labels.value(i)});
    auto *control = new LedgerSegmented(options, m_store.defaultAction(key));
    // The key is captured by value because the handler outlives this call.
    connect(control, &LedgerSegmented::activated, this,
            [this, key](const QVariant &value) { m_store.set(defaultActionSetting(key), value.toString()); });
    m_defaultActions.insert(key, control);
    return control;
}
