#include "panel/ClipListView.h"

#include "design/ThemedScrollBars.h"
#include "panel/ClipListAccessible.h"
#include "panel/ClipListModel.h"
#include "panel/ClipRowDelegate.h"
#include "panel/PanelViewModel.h"

#include <QScrollBar>
#include <QTimer>

#include <utility>

ClipListView::ClipListView(PanelViewModel &model, const Clock &clock, QWidget *parent)
    : QListView(parent), m_model(model), m_rows(new ClipListModel(model, this))
{
    ClipListAccessible::install();
    m_delegate = new ClipRowDelegate(*m_rows, clock, this);
    setModel(m_rows);
    setItemDelegate(m_delegate);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setUniformItemSizes(false);
    setViewportMargins(0, 0, 0, 8);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Clips"));
    verticalScrollBar()->setSingleStep(ClipRowDelegate::rowHeight / 2);
    ThemedScrollBars::follow(this);

    connect(this, &QAbstractItemView::clicked, this, &ClipListView::clickRow);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const QVariant id = index.data(ClipListModel::ClipIDRole);
        if (!id.isValid())
            return;
        m_model.select(id.toLongLong());
        m_model.pasteClipWithID(id.toLongLong(), false);
    });
    // Only a new selection scrolls; a new list or a show keeps the scroll where it is.
    connect(&model, &PanelViewModel::selectedIDChanged, this, &ClipListView::scrollToSelection);
    connect(&model, &PanelViewModel::selectedIDChanged, this, &ClipListView::announceSelection);
    m_announcedRow = selectedRow().value_or(-1);

    // The countdowns of self-destructing secrets advance once a second while shown.
    m_countdowns = new QTimer(this);
    m_countdowns->setInterval(1000);
    connect(m_countdowns, &QTimer::timeout, this, &ClipListView::tick);
    m_countdowns->start();

    m_warmUp = new QTimer(this);
    m_warmUp->setInterval(0);
    connect(m_warmUp, &QTimer::timeout, this, &ClipListView::warmUpNext);
}

QRect ClipListView::clipRect(qint64 id) const
{
    const int row = m_rows->rowOfClip(id);
    return row < 0 ? QRect() : visualRect(m_rows->index(row));
}

std::optional<int> ClipListView::selectedRow() const
{
    const std::optional<qint64> id = m_model.selectedID();
    const int row = id ? m_rows->rowOfClip(*id) : -1;
    return row < 0 ? std::nullopt : std::optional<int>(row);
}

void ClipListView::clickRow(const QModelIndex &index)
{
    const QVariant id = index.data(ClipListModel::ClipIDRole);
    m_model.clearCommandError();
    if (id.isValid())
        m_model.select(id.toLongLong());
}

void ClipListView::announceSelection()
{
    const int row = selectedRow().value_or(-1);
    ClipListAccessible::selectionChanged(this, std::exchange(m_announcedRow, row), row);
}

void ClipListView::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    if (m_scrollPending)
        scrollToSelection();
    // The first copy after a show would otherwise load a badge's font or render a
    // title's letters while the user waits for it; the first frame goes before.
    m_warmUpPiece = 0;
    m_warmUpPending = true;
}

void ClipListView::hideEvent(QHideEvent *event)
{
    QListView::hideEvent(event);
    m_warmUpPending = false;
    m_warmUp->stop();
    // Hidden with the panel or behind the lock: the titles laid out for it go too.
    ClipRowDelegate::forgetLaidOutText();
}

void ClipListView::scrollToSelection()
{
    // A hidden list has no size to scroll against yet (the show sets it): the selection
    // made meanwhile is scrolled to when it shows.
    m_scrollPending = !isVisible();
    if (m_scrollPending)
        return;
    // An empty selection scrolls nothing; otherwise the least scrolling that shows it.
    const std::optional<qint64> id = m_model.selectedID();
    if (!id)
        return;
    const int row = m_rows->rowOfClip(*id);
    if (row >= 0)
        scrollTo(m_rows->index(row), QAbstractItemView::EnsureVisible);
}

void ClipListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (std::exchange(m_warmUpPending, false))
        m_warmUp->start();
}

void ClipListView::warmUpNext()
{
    if (!ClipRowDelegate::warmUp(m_warmUpPiece++))
        m_warmUp->stop();
}

void ClipListView::tick()
{
    if (!isVisible())
        return;
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        const PanelRow *panelRow = m_rows->rowAt(row);
        if (panelRow->kind == PanelRow::Kind::item && panelRow->item.isMasked && panelRow->item.expiresAt) {
            const QRect rect = visualRect(m_rows->index(row));
            if (rect.intersects(viewport()->rect()))
                viewport()->update(rect);
        }
    }
}
