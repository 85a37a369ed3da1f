/*
 * Holds the state of a palette over one clip: the search text, the matching transforms, the
 * highlighted row, its preview and any block on the clip. Opening it, or a new query or another
 * clip while it is open, rebuilds the results, then the highlight, then the preview, each step
 * reading what the one before it set. Transforms run on the thread pool and land back on the
 * palette's thread, where one counter for previews and one for applies tell a current result from
 * an outdated one. A successful apply closes the palette and hands its output to the paste
 * coordinator.
 */
#include "palette/ActionPalette.h"

#include "palette/LeadingCharacters.h"

#include "concurrency/FutureHandOff.h"
#include "paste/PasteCoordinator.h"
#include "platform/Clock.h"
#include "preferences/SettingsStore.h"
#include "text/TransformError.h"
#include "text/Utf8Text.h"
#include "transforms/Transforms.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

// What a transform run came to: its output, or what it threw. An empty output counts
// as a failure: written to the clipboard it would only clear what the user had there.
struct TransformOutcome
{
    std::optional<QString> output;
    std::exception_ptr error;
};

// Runs the transform on the thread pool; `done` gets the outcome on `context`'s thread,
// always from the event loop (never inside the call that started it), and never once
// `context` is gone.
template<typename Done>
void runTransform(const ClipTransform &transform, const QString &text, QObject *context, Done done)
{
    // The transform and the text are captured by copy, so the worker does not depend on the clip,
    // which may be replaced while it runs.
    whenFinished(QtConcurrent::run([transform, text]() {
                     try {
                         QString output = transform.apply(text);
                         if (output.isEmpty())
                             return TransformOutcome{std::nullopt, std::make_exception_ptr(TransformError::of(
                                                                       TransformError::Case::emptyInput))};
                         return TransformOutcome{std::move(output), nullptr};
                     } catch (...) {
                         // The exception travels inside the outcome as a value, so the receiving
                         // thread can turn it into words with paletteErrorText.
                         return TransformOutcome{std::nullopt, std::current_exception()};
                     }
                 }),
                 context, [done = std::move(done)](const QFuture<TransformOutcome> &outcome) mutable {
                     done(outcome.result());
                 });
}

// 100,000 characters of three bytes each pass the first test but fail the second, at 300,000
// bytes.
bool isTooLargeToPreview(const QString &text)
{
    // Every UTF-16 unit takes at least one UTF-8 byte: a longer text is over the limit
    // without counting it.
    return text.size() > ActionPalette::previewByteLimit || utf8Length(text) > ActionPalette::previewByteLimit;
}

// Kinds without a key of their own give nothing, and the highlight then starts on the first row.
std::optional<DefaultActionKey> defaultActionKey(ContentKind kind)
{
    switch (kind) {
    case ContentKind::json:
        return DefaultActionKey::json;
    case ContentKind::jwt:
        return DefaultActionKey::jwt;
    case ContentKind::timestamp:
        return DefaultActionKey::timestamp;
    default:
        return std::nullopt;
    }
}

// The same clip for the palette's list: a change of its text or expiry leaves the
// results as they are.
bool sameListing(const PaletteClip &a, const PaletteClip &b)
{
    // Covers the id and the fields that decide the block and the results. If refreshPaletteResults
    // starts to read another field of the clip, it must be compared here too, or the list goes
    // stale.
    return a.id == b.id && a.kind == b.kind && a.isMasked == b.isMasked && a.contentKind == b.contentKind;
}

} // namespace

ActionPalette::ActionPalette(PasteCoordinator &coordinator, const Clock &clock, SettingsStore *settings,
                             QObject *parent)
    : QObject(parent), m_coordinator(coordinator), m_clock(clock), m_settings(settings)
{
}

ActionPalette::~ActionPalette() = default;

void ActionPalette::setClip(const std::optional<PaletteClip> &clip)
{
    if (clip == m_clip)
        return;
    // The new clip is stored before anything is refreshed, as the refresh reads m_clip. A running
    // apply is not stopped here; isCurrentApply drops it on landing if the clip's id differs.
    const std::optional<PaletteClip> old = std::exchange(m_clip, clip);
    if (!m_open)
        return;
    if (old && clip && sameListing(*old, *clip))
        updatePalettePreview();
    else
        refreshPaletteResults();
}

void ActionPalette::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    // Set before closing, so a handler of the closing signals cannot open the palette again.
    m_locked = locked;
    if (locked)
        closePalette();
}

bool ActionPalette::isApplying() const
{
    // Closing advances m_generation, so an older apply stops counting at once: stamped 3 with the
    // palette now at 4, it no longer keeps a reopened palette from applying.
    return m_applyGeneration == m_generation;
}

void ActionPalette::openPalette()
{
    if (m_locked || !m_clip)
        return;
    setOpen(true);
    // setQuery only stores and signals; going through setPaletteQuery would refresh the results
    // twice when the old query was not empty.
    setQuery(QString());
    refreshPaletteResults();
}

void ActionPalette::closePalette()
{
    // Both counters advance before any signal is sent, so whoever reacts to the closing already
    // finds the running preview and apply dropped.
    ++m_previewGeneration;
    ++m_generation;
    setOpen(false);
    setResults({});
    setPreview(std::nullopt);
    setQuery(QString());
}

void ActionPalette::setPaletteQuery(const QString &query)
{
    if (query == m_query)
        return;
    setQuery(query);
    if (m_open)
        refreshPaletteResults();
}

void ActionPalette::refreshPaletteResults()
{
    if (!m_clip) {
        setResults({});
        // Drops a preview still running, which would otherwise land on the emptied palette.
        ++m_previewGeneration;
        setPreview(std::nullopt);
        return;
    }
    std::optional<PaletteBlock> block;
    // Masking is tested first, so a masked image is reported as protected rather than as an image.
    if (m_clip->isMasked)
        block = PaletteBlock::protectedClip;
    else if (m_clip->kind == ClipDisplayKind::image || m_clip->kind == ClipDisplayKind::file)
        block = PaletteBlock::image;
    setBlock(block);
    if (block) {
        setResults({});
        ++m_previewGeneration;
        setPreview(std::nullopt);
        setIndex(0);
        return;
    }

    // A clip with no detected content kind is searched as plain text, and without settings
    // timestamps use the local zone.
    const ContentKind kind = m_clip->contentKind.value_or(ContentKind::plainText);
    const TimestampZone zone = m_settings ? m_settings->timestampZone() : TimestampZone::local;
    setResults(Transforms::search(m_query, kind.rawValue(), zone));

    // The default action is preselected only while nothing is typed. If its id is not among the
    // results, the first row is highlighted.
    int index = 0;
    if (m_query.isEmpty() && m_settings && m_clip->contentKind) {
        if (const std::optional<DefaultActionKey> key = defaultActionKey(*m_clip->contentKind)) {
            const QString id = m_settings->defaultAction(*key);
            for (int i = 0; i < m_results.size(); ++i) {
                if (m_results.at(i).id() == id) {
                    index = i;
                    break;
                }
            }
        }
    }
    setIndex(index);
    // Needed even if the index stayed the same, since another transform may now stand at that row.
    updatePalettePreview();
}

void ActionPalette::selectPaletteIndex(int index)
{
    // An index outside the list is ignored here, while movePaletteSelection clamps it.
    if (index < 0 || index >= m_results.size())
        return;
    setIndex(index);
    updatePalettePreview();
}

void ActionPalette::movePaletteSelection(int delta)
{
    // An empty list would give std::clamp an upper bound of -1 below its lower bound of 0, which
    // is undefined.
    if (m_results.isEmpty())
        return;
    // With five results, moving by 4 from row 3 stops at row 4.
    setIndex(std::clamp(m_index + delta, 0, int(m_results.size()) - 1));
    updatePalettePreview();
}

bool ActionPalette::colorsJSON() const
{
    return !m_settings || m_settings->codeHighlight() != CodeHighlightChoice::monochrome;
}

std::optional<ClipTransform> ActionPalette::selectedTransform() const
{
    if (m_index < 0 || m_index >= m_results.size())
        return std::nullopt;
    return m_results.at(m_index);
}

// The pointer leads into m_clip and holds only until the clip is next replaced, so work that
// outlasts the call takes copies.
const PaletteClip *ActionPalette::usableClip() const
{
    if (m_block || !m_clip || m_clip->isMasked || !m_clip->text)
        return nullptr;
    // An expired clip is about to be purged; its text must not go anywhere now.
    if (m_clip->expiresAt && *m_clip->expiresAt <= m_clock.now())
        return nullptr;
    return &*m_clip;
}

void ActionPalette::updatePalettePreview()
{
    // Advanced before the early returns, so a preview already running is dropped even when no new
    // one starts.
    const quint64 generation = ++m_previewGeneration;
    const PaletteClip *clip = usableClip();
    const std::optional<ClipTransform> transform = selectedTransform();
    if (!clip || !transform) {
        setPreview(std::nullopt);
        return;
    }
    const QString &text = *clip->text;
    const QString original = leadingCharacters(text, originalCharacterLimit);
    if (isTooLargeToPreview(text)) {
        setPreview(PalettePreview{original, std::nullopt, tooLargeText()});
        return;
    }
    // Shows the original at once, with neither output nor message, until the run lands.
    setPreview(PalettePreview{original, std::nullopt, std::nullopt});
    runTransform(*transform, text, this, [this, generation, id = transform->id(), original](TransformOutcome outcome) {
        // Only the run of the transform highlighted now may land.
        if (generation != m_previewGeneration)
            return;
        const std::optional<ClipTransform> highlighted = selectedTransform();
        if (!highlighted || highlighted->id() != id)
            return;
        if (outcome.output)
            setPreview(PalettePreview{original, std::move(outcome.output), std::nullopt});
        else
            setPreview(PalettePreview{original, std::nullopt, paletteErrorText(outcome.error)});
    });
}

bool ActionPalette::isCurrentApply(qint64 clipID, quint64 generation) const
{
    // Asking usableClip again also drops the result of a clip that expired or became masked during
    // the run.
    const PaletteClip *clip = usableClip();
    return generation == m_generation && m_open && !m_locked && clip && clip->id == clipID;
}

void ActionPalette::applySelectedTransform(bool copyOnly)
{
    // A second Return, or the second click of a double click, while the first runs.
    if (isApplying() || !m_open || m_locked)
        return;
    const PaletteClip *clip = usableClip();
    const std::optional<ClipTransform> transform = selectedTransform();
    if (!clip || !transform)
        return;

    const quint64 generation = m_generation;
    // Marks the palette as applying until this run lands or the palette closes.
    m_applyGeneration = generation;
    const qint64 clipID = clip->id;
    const QString original = leadingCharacters(*clip->text, originalCharacterLimit);
    runTransform(*transform, *clip->text, this,
                 [this, clipID, generation, copyOnly, original, hide = onHide](TransformOutcome outcome) {
                     // Cleared only if the mark is still this run's own: after closing and
                     // reopening, a newer apply may have set it, and that one must keep blocking a
                     // second.
                     if (m_applyGeneration == generation)
                         m_applyGeneration.reset();
                     // Closed, hidden, locked or moved to another clip meanwhile: the
                     // user no longer asked for this.
                     if (!isCurrentApply(clipID, generation))
                         return;
                     // A failure leaves the palette open with the message in the preview, so
                     // another action can be chosen.
                     if (!outcome.output) {
                         setPreview(PalettePreview{original, std::nullopt, paletteErrorText(outcome.error)});
                         return;
                     }

                     // A transient record, never stored: without an id no history row
                     // is marked used.
                     ClipRecord record;
                     // Milliseconds become seconds with a fraction: 1,500 ms is stored as 1.5.
                     const double now = double(m_clock.now().toMSecsSinceEpoch()) / 1000.0;
                     record.createdAt = now;
                     record.lastUsedAt = now;
                     record.kind = QStringLiteral("text");
                     record.text = std::move(outcome.output);

                     // The record already owns the output, so clearing the palette loses nothing
                     // that is still to be pasted.
                     closePalette();
                     // The hook holds its own copy of onHide and does not touch the palette, so it
                     // can run whenever the coordinator calls it.
                     PasteCoordinator::Hook hook = [hide] {
                         if (hide)
                             hide();
                     };
                     if (copyOnly)
                         m_coordinator.copy(record, true, std::move(hook));
                     else
                         m_coordinator.paste(record, true, std::move(hook));
                 });
}

// Rethrows the stored exception to learn its type. A null pointer, another exception type or a
// case not listed ends at the general message on the last line.
QString ActionPalette::paletteErrorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const TransformError &transformError) {
        switch (transformError.kind) {
        case TransformError::Case::invalidJSON:
            return tr("Not valid JSON");
        case TransformError::Case::invalidBase64:
            return tr("Not valid Base64");
        case TransformError::Case::notUTF8Text:
            return tr("Result is not UTF-8 text");
        case TransformError::Case::invalidJWT:
            return tr("Not a valid JWT");
        case TransformError::Case::invalidTimestamp:
            return tr("Not a recognised timestamp");
        case TransformError::Case::invalidURLEncoding:
            return tr("Invalid percent-encoding");
        case TransformError::Case::emptyInput:
            return nothingToTransformText();
        }
    } catch (...) {
    }
    return tr("Could not apply this action");
}

QString ActionPalette::tooLargeText()
{
    return tr("Too large to preview");
}

QString ActionPalette::nothingToTransformText()
{
    return tr("Nothing to transform");
}

// Like the other setters below except setResults, it signals only a real change, and only after
// storing it, so handlers read the new state.
void ActionPalette::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit paletteOpenChanged(open);
}

void ActionPalette::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit paletteQueryChanged(query);
}

void ActionPalette::setResults(QList<ClipTransform> results)
{
    m_results = std::move(results);
    emit paletteResultsChanged();
}

void ActionPalette::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    emit paletteIndexChanged(index);
}

void ActionPalette::setPreview(std::optional<PalettePreview> preview)
{
    if (preview == m_preview)
        return;
    m_preview = std::move(preview);
    emit palettePreviewChanged();
}

void ActionPalette::setBlock(std::optional<PaletteBlock> block)
{
    if (block == m_block)
        return;
    m_block = block;
    emit paletteBlockChanged();
}
