/*
 * Keeps a row of up to three buttons in step with the model. Clicks go straight to the model, its
 * change signals lead to refresh, and refresh sets titles, visibility and the enabled state from
 * it. Back and the primary stay for the bar's lifetime, while the secondary is made and dropped as
 * the model offers it.
 */
#include "onboarding/BottomBar.h"

#include "design/DesignStyle.h"
#include "design/OutlineButton.h"
#include "design/PrimaryButton.h"
#include "onboarding/BackButton.h"

#include <QHBoxLayout>
#include <QPainter>

BottomBar::BottomBar(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedHeight(60);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(24, 0, 24, 0);
    m_row->setSpacing(10);
    m_back = new BackButton;
    connect(m_back, &QPushButton::clicked, &m_model, &OnboardingModel::goBack);
    m_row->addWidget(m_back);
    m_row->addStretch(1);
    m_primary = new PrimaryButton(QString());
    m_primary->setKeys(QStringLiteral("↩"));
    m_primary->setDefault(true);
    connect(m_primary, &QPushButton::clicked, &m_model, &OnboardingModel::primaryAction);
    m_row->addWidget(m_primary);

    // The elements of a braced list must share one type, so only signals with the same signature
    // can go through this loop.
    for (auto signal : {&OnboardingModel::hasProbedChanged, &OnboardingModel::accessibilityGrantedChanged})
        connect(&m_model, signal, this, &BottomBar::refresh);
    connect(&m_model, &OnboardingModel::stepChanged, this, &BottomBar::refresh);
    connect(&m_model, &OnboardingModel::demoPhaseChanged, this, &BottomBar::refresh);
    refresh();
}

void BottomBar::refresh()
{
    m_back->setVisible(m_model.step() != OnboardingModel::Step::welcome);

    const std::optional<QString> secondary = m_model.secondaryTitle();
    // A changed title replaces the button too; with the same title the object stays, and any focus
    // it has stays with it.
    if (m_secondary && (!secondary || m_secondary->text() != *secondary)) {
        // Its own click may be what got here: let the handler return first.
        m_secondary->hide();
        m_secondary->deleteLater();
        m_secondary = nullptr;
    }
    if (secondary && !m_secondary) {
        m_secondary = new OutlineButton(*secondary);
        m_secondary->setAutoDefault(false);
        connect(m_secondary, &QPushButton::clicked, &m_model, &OnboardingModel::skipStep);
        // Inserting at the primary's index moves the primary one place right and keeps both
        // buttons after the stretch.
        m_row->insertWidget(m_row->indexOf(m_primary), m_secondary);
        // Read and reached by Tab in the order drawn: Back, the secondary, the primary.
        m_secondary->stackUnder(m_primary);
        QWidget::setTabOrder(m_back, m_secondary);
        QWidget::setTabOrder(m_secondary, m_primary);
    }

    m_primary->setText(m_model.primaryTitle());
    m_primary->setAccessibleName(m_model.primaryTitle());
    m_primary->setEnabled(m_model.canAdvance());
    m_primary->updateGeometry();
}

void BottomBar::followInTabOrder(QWidget *above)
{
    QWidget *previous = nullptr;
    // The focus chain is a ring: the walk stops at the first widget outside above, or on coming
    // back to it. If nothing inside takes focus, previous stays null and the buttons are only
    // chained to one another.
    for (QWidget *w = above->nextInFocusChain(); w != above && above->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            previous = w;
    }
    for (QWidget *button : {static_cast<QWidget *>(m_back), static_cast<QWidget *>(m_secondary),
                            static_cast<QWidget *>(m_primary)}) {
        if (!button)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

void BottomBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DesignStyle::color(Theme::windowBackground));
}
