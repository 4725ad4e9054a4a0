/*
 * Holds pending positions in memory and mirrors them into one preference value. Restoring,
 * enqueueing and the bookkeeping of a flush each take a turn on an OperationChain, so they do not
 * interleave at their await points, while the sends themselves run outside it. Revision numbers
 * tie the steps together: they tell a flush whether an item was replaced while it was being sent,
 * and tell a merge whose copy is newer. Within a turn, the stored queue is loaded first and then
 * the items are read or changed. Changes reach the store through persistLocked, which merges
 * instead of overwriting.
 */
#include "data/watch_history_sync_queue.h"

#include "core/async.h"
#include "core/json.h"
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Number of user and file pairs whose last sent position is remembered. Forgetting the oldest
// costs at most one repeated send.
const int kLastSentLimit = 100;

QString keyOf(qint64 userId, qint64 fileId)
{
    return QString::number(userId) + u':' + QString::number(fileId);
}

// The revision tells two saves of the same key apart. Stored revisions start at 1, so 0 marks an
// item that was not numbered.
struct Queued {
    WatchHistorySyncItem item;
    qint64 revision = 0;

    QString key() const { return keyOf(item.userId, item.fileId); }
};

using Revisions = std::vector<std::pair<QString, qint64>>;   // insertion-ordered key → value

// An item with a missing or out-of-range field is dropped alone; the rest of the stored queue
// still loads.
std::optional<Queued> readItem(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto userId = jsonInteger(jsonAt(value, "user_id"));
    const auto fileId = jsonInteger(jsonAt(value, "file_id"));
    const auto position = jsonInteger(jsonAt(value, "position"));
    const auto revision = jsonInteger(jsonAt(value, "revision"));
    if (!userId || *userId < 1 || !fileId || *fileId < 1 || !position || *position < 0 || !revision || *revision < 1)
        return std::nullopt;
    return Queued{{*userId, *fileId, *position}, *revision};
}

// Serves both the queue and the revision lists, hence the compile-time branch: each entry type has
// just one of the two members. The returned iterator is invalidated by append or record on the
// same list.
template<typename List, typename Key>
auto findKey(List &list, const Key &key)
{
    return std::find_if(list.begin(), list.end(), [&](const auto &entry) {
        if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, Queued>)
            return entry.key() == key;
        else
            return entry.first == key;
    });
}

// Replaces any item of the same key and goes to the end; the oldest go beyond the limit.
void append(std::vector<Queued> &items, Queued queued, int limit)
{
    // Erasing before pushing keeps each key at most once. With a limit of 3, appending A to A, B,
    // C gives B, C, A, and appending D then drops B.
    const auto found = findKey(items, queued.key());
    if (found != items.end())
        items.erase(found);
    items.push_back(std::move(queued));
    while (int(items.size()) > limit)
        items.erase(items.begin());
}

// Moves the key to the end with the value; the oldest go beyond the limit.
void record(Revisions &entries, const QString &key, qint64 value, size_t limit)
{
    const auto found = findKey(entries, key);
    if (found != entries.end())
        entries.erase(found);
    entries.emplace_back(key, value);
    while (entries.size() > limit)
        entries.erase(entries.begin());
}

// The stored queue in order; nothing when the value is absent or not a queue of this version.
std::optional<std::vector<Queued>> readStored(const std::optional<QString> &text, int limit)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const auto parsed = jsonParse(*text);
    if (!parsed || !parsed->is_object() || jsonAt(*parsed, "version") != Json(1) || !jsonAt(*parsed, "items").is_array())
        return std::nullopt;
    // Adding through append applies the limit and leaves the last of any items sharing a key.
    std::vector<Queued> items;
    for (const Json &value : jsonAt(*parsed, "items")) {
        if (auto queued = readItem(value))
            append(items, std::move(*queued), limit);
    }
    return items;
}

// The member names and the version must match what readItem and readStored look for, otherwise the
// next start finds no usable queue.
QString storedText(const std::vector<Queued> &items)
{
    Json list = Json::array();
    for (const Queued &queued : items) {
        list.push_back({{"user_id", queued.item.userId}, {"file_id", queued.item.fileId},
                        {"position", queued.item.position}, {"revision", queued.revision}});
    }
    return jsonDump(Json{{"version", 1}, {"items", std::move(list)}});
}

// A snapshot of the queue's state, held by value so that the merge does not depend on the live
// members.
struct MergeInput {
    std::vector<Queued> ours;
    Revisions held;           // the highest revision this process has held per key
    QSet<QString> unstored;   // keys whose queued item has not reached the store yet
    qint64 nextRevision = 1;
    int limit = 100;
};

// What persistLocked adopts once the store has accepted the merged text; the next revision lies
// above every item in it.
struct MergeOutcome {
    std::vector<Queued> items;
    qint64 nextRevision = 1;
};

// This process's queue merged with what the store holds now. Per key the higher revision wins; an
// item only the store holds is the other process's, unless this process held that revision itself
// and has since sent or replaced it. Items not yet stored are numbered above every stored one, so
// revisions stay unique across both processes and the newest save of a key wins.
MergeOutcome mergeQueues(MergeInput input, const std::vector<Queued> &stored)
{
    qint64 storedHighest = 0;
    for (const Queued &queued : stored)
        storedHighest = std::max(storedHighest, queued.revision);
    qint64 next = std::max(input.nextRevision, storedHighest + 1);

    std::vector<Queued> ours = std::move(input.ours);
    for (Queued &queued : ours) {
        // If our unstored item has revision 5 and the store's highest is 7, it becomes 8 and the
        // following one 9. Without this, the other process's older save could win merely by its
        // number.
        if (input.unstored.contains(queued.key()) && queued.revision <= storedHighest)
            queued.revision = next++;
    }
    std::vector<Queued> theirs;
    for (const Queued &queued : stored) {
        const auto own = findKey(ours, queued.key());
        if (own != ours.end()) {
            if (queued.revision <= own->revision)
                continue;
            // The stored copy is newer than ours, so ours gives way and the stored one is taken
            // over below.
            ours.erase(own);
        } else {
            // Covers items this process no longer queues. After we send revision 4, the store
            // still lists it; the held value 4 keeps it from coming back. A stored revision 6
            // would be a newer save by the other process and is taken in.
            const auto held = findKey(input.held, queued.key());
            if (held != input.held.end() && queued.revision <= held->second)
                continue;
        }
        theirs.push_back(queued);
    }
    // Each side keeps its own order; between them the lower revision, the earlier enqueue, goes first.
    std::vector<Queued> merged;
    merged.reserve(ours.size() + theirs.size());
    // A two-way merge by revision: ours 3, 9 and theirs 5 give 3, 5, 9. The limit below then
    // removes from the front, where the earliest saves are.
    auto a = ours.begin();
    auto b = theirs.begin();
    while (a != ours.end() || b != theirs.end()) {
        if (b == theirs.end() || (a != ours.end() && a->revision <= b->revision))
            merged.push_back(*a++);
        else
            merged.push_back(*b++);
    }
    while (int(merged.size()) > input.limit)
        merged.erase(merged.begin());
    for (const Queued &queued : merged)
        next = std::max(next, queued.revision + 1);
    return {std::move(merged), next};
}

// Built outside the coroutines: GCC 12 mishandles lambdas that capture a coroutine's locals.
PreferenceStore::Merge makeMerge(MergeInput input, std::shared_ptr<MergeOutcome> outcome)
{
    // The captured input is only copied from, never changed, so every call starts from the same
    // snapshot. The outcome is shared because persistLocked reads it after the function itself has
    // been moved into the store.
    return [input = std::move(input), outcome = std::move(outcome)](const std::optional<Json> &value) {
        std::optional<QString> text;
        // A value that is absent, not a string or not readable counts as an empty stored queue,
        // and the text returned here takes its place.
        if (value && value->is_string())
            text = toQString(value->get_ref<const std::string &>());
        *outcome = mergeQueues(input, readStored(text, input.limit).value_or(std::vector<Queued>{}));
        return std::optional<Json>(Json(toStd(storedText(outcome->items))));
    };
}

// Runs operation bodies one at a time, in the order they asked for their turn.
class OperationChain {
public:
    // Holding a Turn is holding the chain. Moving one empties the source, so the chain is released
    // once, by the last owner, on normal exit and on exceptions alike.
    class Turn {
    public:
        explicit Turn(OperationChain *chain) : m_chain(chain) {}
        Turn(Turn &&other) noexcept : m_chain(std::exchange(other.m_chain, nullptr)) {}
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn()
        {
            if (m_chain)
                m_chain->release();
        }

    private:
        OperationChain *m_chain;
    };

    // A free chain is claimed at once without suspending. A busy one stores the coroutine handle,
    // and release resumes the handles first in, first out.
    struct Awaiter {
        OperationChain *chain;
        bool await_ready() const noexcept
        {
            if (chain->m_busy)
                return false;
            chain->m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { chain->m_waiting.push_back(handle); }
        Turn await_resume() const { return Turn(chain); }
    };

    // A body that already holds a Turn must not await this again, since it would wait for itself
    // forever. That is why the Locked methods take no turn of their own.
    Awaiter next() { return Awaiter{this}; }

private:
    void release()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        // The turn passes straight on; the next body resumes from the event loop, not inside this one.
        const auto handle = m_waiting.front();
        // m_busy stays true during the handover, so a caller that arrives before the timer fires
        // joins the line instead of overtaking the resumed body.
        m_waiting.pop_front();
        QTimer::singleShot(0, [handle] { handle.resume(); });
    }

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// An exception counts as a failed send, so one bad item does not stop the rest. The step is held
// by reference and must live until the task ends; runFlush keeps it in its own frame.
QCoro::Task<bool> sendOne(const WatchHistorySyncQueue::SendStep &send, WatchHistorySyncItem item)
{
    try {
        QCoro::Task<bool> sending = send(item);
        co_return co_await std::move(sending);
    } catch (...) {
        co_return false;
    }
}

// Gives each caller a task of its own over the one shared flush.
QCoro::Task<WatchHistoryFlushResult> awaitResult(SharedFuture<WatchHistoryFlushResult> future)
{
    co_return co_await future;
}

} // namespace

struct WatchHistorySyncQueue::Private {
    Settings settings;
    // Reads null once the store object is gone, which makes preferences() open it again.
    QPointer<PreferenceStore> store;
    std::vector<Queued> items;
    // Kept in memory only. It lets enqueue skip a position that was just sent, and it starts empty
    // after a restart.
    Revisions lastSentPositions;
    // Highest revision seen per key, kept even after the item has left the queue. mergeQueues
    // relies on it to recognise stored items this process has already dealt with.
    Revisions held;
    QSet<QString> unstored;
    bool restored = false;
    qint64 nextRevision = 1;
    // Counts flushes with at least one failed send, not the single sends.
    int consecutiveFailures = 0;
    // Set while a back-off is pending or has run out, and cleared by a flush in which every send
    // succeeded.
    std::optional<QDateTime> retryAt;
    OperationChain chain;
    SharedFuture<WatchHistoryFlushResult> flight;

    QDateTime now() const { return settings.clock(); }

    // Larger than the queue because sent keys must be remembered as well: 100 items allow 400
    // entries. The floor of 1 keeps room for some entries even when maxItems is 0.
    size_t heldLimit() const { return size_t(std::max(settings.maxItems, 1)) * 4; }

    void noteHeld(const Queued &queued)
    {
        const auto found = findKey(held, queued.key());
        record(held, queued.key(), found == held.end() ? queued.revision : std::max(found->second, queued.revision),
               heldLimit());
    }

    QCoro::Task<PreferenceStore *> preferences()
    {
        if (!store) {
            QCoro::Task<PreferenceStore *> opening = settings.store();
            store = co_await std::move(opening);
        }
        co_return store.data();
    }

    // Inside the chain.
    QCoro::Task<> restoreLocked()
    {
        if (restored)
            co_return;
        restored = true;   // attempted once per process, even when it fails
        try {
            PreferenceStore *preferenceStore = co_await preferences();
            const auto stored = readStored(preferenceStore->getString(preferenceKey()), settings.maxItems);
            if (!stored)
                co_return;
            qint64 highest = 0;
            // Restored items are not marked unstored, as the store already has them. With a
            // highest stored revision of 12, new saves start at 13 or above.
            for (const Queued &queued : *stored) {
                append(items, queued, settings.maxItems);
                noteHeld(queued);
                highest = std::max(highest, queued.revision);
            }
            nextRevision = std::max(nextRevision, highest + 1);
        } catch (...) {
            // The queue goes on with what it holds.
        }
    }

    // Inside the chain. Merges with the stored queue under the store's lock; on success this
    // process's queue becomes the merged one.
    QCoro::Task<bool> persistLocked()
    {
        PreferenceStore *preferenceStore = co_await preferences();
        auto outcome = std::make_shared<MergeOutcome>();
        // The snapshot is taken here, inside the turn, so no other operation can change the
        // members before the outcome is adopted.
        PreferenceStore::Merge merge = makeMerge({items, held, unstored, nextRevision, settings.maxItems}, outcome);
        const QString key = preferenceKey();
        const bool stored = co_await preferenceStore->update(key, std::move(merge));
        if (!stored)
            co_return false;
        // Reached only after the store accepted the text. On failure or an exception the items and
        // their unstored marks stay as they were, and the next save tries them again.
        items = std::move(outcome->items);
        nextRevision = outcome->nextRevision;
        // Includes items taken over from the other process. Once this process sends one of them,
        // its stored copy must not return.
        for (const Queued &queued : items)
            noteHeld(queued);
        unstored.clear();
        co_return true;
    }

    std::chrono::milliseconds retryDelay() const
    {
        const qint64 base = settings.baseRetryDelay.count();
        // With the defaults the delays are 30, 60, 120 and 240 seconds, then 300, as 480 exceeds
        // the maximum. The exponent stops at 10 to keep the shift and the product small.
        const qint64 grown = base * (qint64(1) << std::min(consecutiveFailures, 10));
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        return std::chrono::seconds(std::clamp<qint64>(grown, base, std::max(base, qint64(settings.maxRetryDelay.count()))));
    }

    // Works in three phases: copy the user's items inside a turn, send them without one, then take
    // a second turn to remove what was sent, store the result and set the back-off.
    QCoro::Task<WatchHistoryFlushResult> runFlush(SendStep send, qint64 userId)
    {
        std::vector<Queued> taken;
        int length = 0;
        {
            auto turn = co_await chain.next();
            co_await restoreLocked();
            // During a back-off nothing is taken, so the flush ends early with no failures and
            // leaves the retry state alone.
            if (!backingOff()) {
                for (const Queued &queued : items) {
                    if (queued.item.userId == userId)
                        taken.push_back(queued);
                }
            }
            length = int(items.size());
        }
        if (taken.empty())
            co_return WatchHistoryFlushResult{0, length};

        // Outside the chain, so later position saves are queued meanwhile.
        std::vector<Queued> sent;
        int failed = 0;
        for (const Queued &queued : taken) {
            if (co_await sendOne(send, queued.item))
                sent.push_back(queued);
            else
                ++failed;
        }

        auto turn = co_await chain.next();
        // Keeps the queue as it was before the removal. It is taken in the second turn, so it
        // includes saves made during the sends.
        const std::vector<Queued> before = items;
        bool removed = false;
        for (const Queued &queued : sent) {
            // If revision 4 was taken and a new position was saved meanwhile as revision 5, the
            // numbers differ and the newer item waits for the next flush.
            const auto found = findKey(items, queued.key());
            // An item enqueued again during the sends has a new revision and stays.
            if (found != items.end() && found->revision == queued.revision) {
                items.erase(found);
                removed = true;
            }
        }
        if (removed) {
            bool stored = false;
            // Held back so that the queue is put back first; the exception then goes on to the
            // caller.
            std::exception_ptr error;
            try {
                stored = co_await persistLocked();
            } catch (...) {
                error = std::current_exception();
            }
            if (stored) {
                for (const Queued &queued : sent) {
                    // The merge may have brought in a newer save of the same key. The sent
                    // position is then not the latest one and is not recorded.
                    if (findKey(items, queued.key()) == items.end())
                        record(lastSentPositions, queued.key(), queued.item.position, kLastSentLimit);
                }
            } else {
                items = before;   // sent again later rather than lost
            }
            if (error)
                std::rethrow_exception(error);
        }
        if (failed == 0) {
            consecutiveFailures = 0;
            retryAt.reset();
        } else {
            // The delay is worked out before the counter goes up, so the first failed flush waits
            // the base delay. One failed item is enough to start the back-off.
            retryAt = now().addMSecs(std::chrono::milliseconds(retryDelay()).count());
            ++consecutiveFailures;
        }
        co_return WatchHistoryFlushResult{failed, int(items.size())};
    }

    bool backingOff() const { return retryAt && now() < *retryAt; }

    // The shared pointer lives in this coroutine's frame and keeps the state alive until runFlush,
    // which works through a plain `this`, has ended.
    static QCoro::Task<WatchHistoryFlushResult> runFlushHolding(std::shared_ptr<Private> self, SendStep send,
                                                                qint64 userId)
    {
        co_return co_await self->runFlush(std::move(send), userId);
    }
};

WatchHistorySyncQueue::WatchHistorySyncQueue(Settings settings, QObject *parent)
    : QObject(parent), d(std::make_shared<Private>())
{
    d->settings = std::move(settings);
}

WatchHistorySyncQueue::~WatchHistorySyncQueue() = default;

QCoro::Task<int> WatchHistorySyncQueue::restore()
{
    // The local copy keeps the state alive if the queue object is destroyed during an await.
    // Declared before the turn, it also outlives the turn's release of the chain.
    const std::shared_ptr<Private> state = d;
    try {
        auto turn = co_await state->chain.next();
        co_await state->restoreLocked();
    } catch (...) {
    }
    co_return int(state->items.size());
}

QCoro::Task<bool> WatchHistorySyncQueue::enqueue(qint64 userId, qint64 fileId, qint64 position)
{
    if (userId < 1 || fileId < 1 || position < 0)
        co_return false;
    const std::shared_ptr<Private> state = d;
    try {
        auto turn = co_await state->chain.next();
        co_await state->restoreLocked();
        const QString key = keyOf(userId, fileId);
        const auto queued = findKey(state->items, key);
        const auto sent = findKey(state->lastSentPositions, key);
        if ((queued != state->items.end() && queued->item.position == position)
            || (sent != state->lastSentPositions.end() && sent->second == position))
            co_return true;
        const Queued item{{userId, fileId, position}, state->nextRevision++};
        // The item is queued and marked unstored before the write, so a failed write loses nothing
        // and a later persist picks it up.
        append(state->items, item, state->settings.maxItems);
        state->noteHeld(item);
        state->unstored.insert(key);
        co_return co_await state->persistLocked();
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<WatchHistoryFlushResult> WatchHistorySyncQueue::flush(SendStep send, qint64 userId)
{
    SharedFuture<WatchHistoryFlushResult> running = d->flight;
    // A finished flush may still sit in `flight` until its callback has run, so being done counts
    // as no flush running.
    if (!running.isValid() || running.isDone()) {
        running = SharedFuture<WatchHistoryFlushResult>(Private::runFlushHolding(d, std::move(send), userId));
        d->flight = running;
        running.onDone([self = QPointer<WatchHistorySyncQueue>(this), running] {
            // The comparison keeps a late callback from clearing a newer flush, and the QPointer
            // covers a queue destroyed in the meantime.
            if (self && self->d->flight == running)
                self->d->flight = {};
        });
    }
    return awaitResult(running);
}

std::chrono::milliseconds WatchHistorySyncQueue::retryAfter() const
{
    if (!d->retryAt)
        return std::chrono::milliseconds(0);
    // A retry time already past gives a negative difference, which is reported as 0, meaning a
    // flush may go ahead.
    return std::chrono::milliseconds(std::max<qint64>(0, d->now().msecsTo(*d->retryAt)));
}

bool WatchHistorySyncQueue::isBackingOff() const
{
    return retryAfter().count() > 0;
}

// Looks at the items in memory only. Before the stored queue has been loaded it answers true
// whatever the store holds.
bool WatchHistorySyncQueue::isEmpty() const
{
    return d->items.empty();
}

WatchHistorySyncQueue &watchHistorySyncQueue()
{
    // The application object owns the queue. When it deletes the queue, the QPointer reads null
    // instead of dangling.
    static QPointer<WatchHistorySyncQueue> instance;
    if (!instance)
        instance = new WatchHistorySyncQueue(WatchHistorySyncQueue::Settings(), QCoreApplication::instance());
    return *instance;
}
