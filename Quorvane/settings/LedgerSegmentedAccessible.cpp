/*
 * Presents the segmented control to screen readers as a group with one radio button per option. Qt
 * gets the group from the installed factory, and the group creates its segments on request,
 * registers them with Qt and deletes them at its end. The segments hold no state of their own:
 * they read the control each time and act through its choose. The control in turn reports
 * selection and focus changes through the two static functions, which send events naming a segment
 * by its index.
 */
#include "settings/LedgerSegmentedAccessible.h"

#include "settings/LedgerSegmented.h"

#include <QPointer>

namespace {

// One option of the control.
class SegmentAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    SegmentAccessible(LedgerSegmented *control, qsizetype index) : m_control(control), m_index(index) {}

    qsizetype index() const { return m_index; }

    // The QPointer turns null when the control is destroyed, while a screen reader may still hold
    // this interface. Methods that need the control check for that first.
    bool isValid() const override { return m_control && m_index < m_control->options().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_control ? QAccessible::queryAccessibleInterface(m_control.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_control->options().at(m_index).label : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Segment boxes can have fractional edges; the aligned rectangle is the smallest
        // whole-pixel one that covers the segment.
        const QRect box = m_control->segmentRect(m_index).toAlignedRect();
        return QRect(m_control->mapToGlobal(box.topLeft()), box.size());
    }

    QAccessible::Role role() const override { return QAccessible::RadioButton; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.invisible = !m_control->isVisible();
        s.disabled = !m_control->isEnabled();
        s.checkable = true;
        // isChosen reads the control and the option without a check, so it must come after the
        // validity test above.
        s.checked = isChosen();
        s.focusable = m_control->focusPolicy() != Qt::NoFocus;
        s.focused = m_control->hasFocus() && isChosen();
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Without this answer Qt would not find the actions, since it asks for the action
        // interface here instead of casting.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return isValid() && m_control->isEnabled() ? QStringList{toggleAction(), pressAction()} : QStringList{};
    }
    void doAction(const QString &actionName) override
    {
        // Goes through choose, so the action emits activated just as a click does. A disabled
        // control refuses it.
        if ((actionName == toggleAction() || actionName == pressAction()) && isValid() && m_control->isEnabled())
            m_control->choose(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    bool isChosen() const { return m_control->options().at(m_index).value == m_control->selection(); }

    QPointer<LedgerSegmented> m_control;
    qsizetype m_index;
};

QAccessibleInterface *segmentedFactory(const QString &, QObject *object)
{
    auto *control = qobject_cast<LedgerSegmented *>(object);
    // Null for other objects lets Qt go on to its other factories.
    return control ? new LedgerSegmentedAccessible(control) : nullptr;
}

void sendToSegment(LedgerSegmented *control, QAccessibleEvent &event, qsizetype index)
{
    // Drops -1, which stands for no selection, so callers can pass selectedIndex unchecked.
    if (index < 0 || index >= control->options().size())
        return;
    // The event is sent for the control; the child index makes Qt resolve it to the segment
    // through child().
    event.setChild(int(index));
    QAccessible::updateAccessibility(&event);
}

} // namespace

LedgerSegmentedAccessible::LedgerSegmentedAccessible(LedgerSegmented *control)
    : QAccessibleWidget(control, QAccessible::Grouping)
{
}

LedgerSegmentedAccessible::~LedgerSegmentedAccessible()
{
    // The segments were registered with Qt, which keeps them until they are deleted by id.
    for (QAccessible::Id id : std::as_const(m_segments))
        QAccessible::deleteAccessibleInterface(id);
}

void LedgerSegmentedAccessible::install()
{
    // The static's initializer runs once, so the factory is installed a single time however many
    // controls are built.
    static const bool installed = [] {
        QAccessible::installFactory(segmentedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

LedgerSegmented *LedgerSegmentedAccessible::control() const
{
    return static_cast<LedgerSegmented *>(widget());
}

QAccessible::State LedgerSegmentedAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // Only one element is heard as focused: the chosen option, when there is one.
    if (focusChild())
        s.focused = false;
    return s;
}

int LedgerSegmentedAccessible::childCount() const
{
    return int(control()->options().size());
}

QAccessibleInterface *LedgerSegmentedAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Fills the list in order, so a position in m_segments is also the segment's index. If
    // child(2) is the first call, segments 0, 1 and 2 are all created.
    while (m_segments.size() <= index)
        m_segments.append(QAccessible::registerAccessibleInterface(new SegmentAccessible(control(), m_segments.size())));
    return QAccessible::accessibleInterface(m_segments.at(index));
}

int LedgerSegmentedAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (QAccessible::accessibleInterface(m_segments.at(i)) == child)
            return int(i);
    }
    // Also the answer for a segment that was not created yet, as no caller can hold its interface.
    return -1;
}

QAccessibleInterface *LedgerSegmentedAccessible::childAt(int x, int y) const
{
    const QPointF local = control()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
        if (control()->segmentRect(i).contains(local))
            return child(i);
    }
    return nullptr;
}

QAccessibleInterface *LedgerSegmentedAccessible::focusChild() const
{
    // With focus but no selection the index is -1 and child answers null; state() then leaves the
    // focus on the group.
    return control()->hasFocus() ? child(int(control()->selectedIndex())) : nullptr;
}

void LedgerSegmentedAccessible::selectionChanged(LedgerSegmented *control, qsizetype oldIndex, qsizetype newIndex)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    // Marks which state changed, not its new value. The reader asks the segment's state() for
    // that, so the control must hold the new selection before this is called.
    changed.checked = true;
    // The old segment lost its check and the new one gained it, so both are reported.
    for (qsizetype index : {oldIndex, newIndex}) {
        QAccessibleStateChangeEvent event(control, changed);
        sendToSegment(control, event, index);
    }
    // Focus is heard on the chosen segment, so it has to move along with the selection.
    if (control->hasFocus()) {
        QAccessibleEvent focus(control, QAccessible::Focus);
        sendToSegment(control, focus, newIndex);
    }
}

void LedgerSegmentedAccessible::focusEntered(LedgerSegmented *control)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent focus(control, QAccessible::Focus);
    sendToSegment(control, focus, control->selectedIndex());
}
