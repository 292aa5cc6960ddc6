/*
 * Wraps a sheet cursor so that a second thread pulls its rows in batches while the caller consumes
 * them. The reader fills batches of kBatchRows rows and queues them in m_ready, and next() hands
 * them out row by row from m_current. The two sides meet only under m_mutex and wake each other
 * through m_changed: the reader waits for room in the queue or a stop, and the caller waits for a
 * batch or the end.
 */
#include "lending/maintenance/readahead.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace lendora::maintenance {

namespace {

class ReadAheadCursor final : public SheetCursor {
public:
    // The queue holds at most 8 batches of 256 rows, so 2048 rows, besides the batch the reader is
    // filling and the one the caller is emptying.
    static constexpr std::size_t kBatchRows = 256;
    static constexpr std::size_t kBatchesAhead = 8;

    explicit ReadAheadCursor(std::unique_ptr<SheetCursor> inner)
        : m_inner(std::move(inner)) {
        // These are copied before the thread starts, because from then on only the reader thread
        // touches the inner cursor.
        m_columns = m_inner->columns();
        m_rowCount = m_inner->rowCount();
        m_thread = std::thread([this] { read(); });
    }

    ~ReadAheadCursor() override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // The flag is set under the lock so a reader that is about to wait cannot miss it. The
            // reader then drops its batch and returns, and join() waits for that.
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(ReadAheadCursor)

    bool next(SheetRow& row) override {
        if (m_at >= m_current.size()) {
            m_current.clear();
            m_at = 0;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
            if (m_ready.empty()) {
                // The queue is drained and the reader has ended, so next() reports the error the
                // reader took from the inner cursor at its end.
                m_error = m_innerError;
                return false;
            }
            m_current = std::move(m_ready.front());
            m_ready.pop_front();
            lock.unlock();
            // This wakes a reader that is waiting for room in a full queue.
            m_changed.notify_all();
        }
        row = std::move(m_current[m_at++]);
        return true;
    }

private:
    void read() {
        for (;;) {
            std::vector<SheetRow> batch;
            batch.reserve(kBatchRows);
            bool more = true;
            while (batch.size() < kBatchRows) {
                SheetRow row;
                more = m_inner->next(row);
                if (!more) {
                    break;
                }
                batch.push_back(std::move(row));
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            // The batch is read before this wait, so a reader that is held back already has its
            // next batch in hand.
            m_changed.wait(lock, [this] { return m_ready.size() < kBatchesAhead || m_stop; });
            if (m_stop) {
                return;
            }
            if (!batch.empty()) {
                m_ready.push_back(std::move(batch));
            }
            // When the inner cursor ends on an empty batch, nothing is queued. The done flag and
            // the error are set in the same locked step, so next() sees both together.
            if (!more) {
                m_done = true;
                m_innerError = m_inner->error();
            }
            lock.unlock();
            m_changed.notify_all();
            if (!more) {
                return;
            }
        }
    }

    std::unique_ptr<SheetCursor> m_inner;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Under m_mutex:
    std::deque<std::vector<SheetRow>> m_ready;
    bool m_done = false;
    bool m_stop = false;
    QString m_innerError;
    // The caller's side:
    std::vector<SheetRow> m_current;
    std::size_t m_at = 0;
};

} // namespace

std::unique_ptr<SheetCursor> readAhead(std::unique_ptr<SheetCursor> cursor) {
    return std::make_unique<ReadAheadCursor>(std::move(cursor));
}

} // namespace lendora::maintenance
