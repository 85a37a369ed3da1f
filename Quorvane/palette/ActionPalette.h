#pragma once

#include "palette/PaletteBlock.h"
#include "palette/PaletteClip.h"
#include "palette/PalettePreview.h"
#include "transforms/ClipTransform.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class Clock;
class PasteCoordinator;
class SettingsStore;

// The Ctrl+K action palette's state and operations: the transforms offered for the
// selected clip, the highlighted one with its live preview, and applying it by paste
// or copy through the paste coordinator. The panel model owns one, hands it the
// selected clip and the lock state, and forwards its palette operations here.
//
// Main thread only. Transforms run on the thread pool; their results come back here,
// where a preview result is used only while its transform is still the highlighted
// one, and an apply result only while the palette is still open on the clip it was
// started for, with no close, hide or lock in between.
class ActionPalette final : public QObject
{
    Q_OBJECT

public:
    // Clips above this many UTF-8 bytes get no live preview; applying has no limit.
    static constexpr qint64 previewByteLimit = 262'144;
    // Characters (grapheme clusters) of the clip shown beside the output.
    static constexpr qsizetype originalCharacterLimit = 400;

    // `clock` stamps the pasted text; `settings` (may be null) gives the timestamp zone
    // and the default actions.
    ActionPalette(PasteCoordinator &coordinator, const Clock &clock, SettingsStore *settings = nullptr,
                  QObject *parent = nullptr);
    ~ActionPalette() override;

    // Inputs from the panel model.
    // While open, another clip refreshes the results as a new selection does; the same
    // clip with its text loaded or changed only restarts the preview.
    void setClip(const std::optional<PaletteClip> &clip);
    const std::optional<PaletteClip> &clip() const { return m_clip; }
    // Locking closes the palette and drops every running apply; locked, it does not open.
    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    // Hides the panel; called before a paste and after a copy.
    std::function<void()> onHide;

    bool paletteOpen() const { return m_open; }
    const QString &paletteQuery() const { return m_query; }
    const QList<ClipTransform> &paletteResults() const { return m_results; }
    int paletteIndex() const { return m_index; }
    const std::optional<PalettePreview> &palettePreview() const { return m_preview; }
    const std::optional<PaletteBlock> &paletteBlock() const { return m_block; }
    // Whether an apply is running for the palette as it is now open.
    bool isApplying() const;

    // Opens on the selected clip with an empty query; nothing while locked or without a clip.
    void openPalette();
    // Closes and clears; drops a running preview and apply. The panel calls it on hide.
    void closePalette();
    // Stores the search text; while open a change refreshes the results.
    void setPaletteQuery(const QString &query);
    // Recomputes the block, the results, the highlight (with the default action
    // preselected for an empty query) and the preview.
    void refreshPaletteResults();
    void selectPaletteIndex(int index);
    // Moves the highlight by delta, clamped to the list, and restarts the preview.
    void movePaletteSelection(int delta);
    std::optional<ClipTransform> selectedTransform() const;
    // Whether JSON output is drawn in colour: not once the user chose monochrome.
    bool colorsJSON() const;
    void updatePalettePreview();
    // Runs the highlighted transform on the whole text, then pastes the result into the
    // application in front, or only copies it. Nothing while another apply runs.
    void applySelectedTransform(bool copyOnly);

    // The user's words for a transform failure (a TransformError or anything else).
    static QString paletteErrorText(const std::exception_ptr &error);
    static QString tooLargeText();
    static QString nothingToTransformText();

signals:
    void paletteOpenChanged(bool open);
    void paletteQueryChanged(const QString &query);
    // Sent on every assignment, equal or not.
    void paletteResultsChanged();
    void paletteIndexChanged(int index);
    void palettePreviewChanged();
    void paletteBlockChanged();

private:
    void setOpen(bool open);
    void setQuery(const QString &query);
    void setResults(QList<ClipTransform> results);
    void setIndex(int index);
    void setPreview(std::optional<PalettePreview> preview);
    void setBlock(std::optional<PaletteBlock> block);
    // The clip when it may be transformed now: present, not blocked, masked or expired.
    const PaletteClip *usableClip() const;
    // Whether an apply stamped with this clip and generation may still use its result.
    bool isCurrentApply(qint64 clipID, quint64 generation) const;

    PasteCoordinator &m_coordinator;
    const Clock &m_clock;
    QPointer<SettingsStore> m_settings;

    std::optional<PaletteClip> m_clip;
    bool m_locked = false;

    bool m_open = false;
    QString m_query;
    QList<ClipTransform> m_results;
    int m_index = 0;
    std::optional<PalettePreview> m_preview;
    std::optional<PaletteBlock> m_block;

    // Advanced by every preview restart and by closing: a preview result of an older
    // one is dropped.
    quint64 m_previewGeneration = 0;
    // Advanced by closing (and so hiding and locking): an apply started before is dropped.
    quint64 m_generation = 0;
    // The generation of the running apply, if any.
    std::optional<quint64> m_applyGeneration;
};
