/*
 * Runs one catalogue lookup of a book or periodical number against two sources, a web catalogue
 * searched by a THtmlThreade and a list of Z39.50 targets searched on a plain QThread, and reports
 * the outcome once through finished(). Which source goes first depends on the Z39.50 order in
 * m_z3950; when the first source finds nothing, the other may be asked and its answer is merged
 * into the first one's. Each worker is tracked by a QPointer, and every signal handler compares
 * that pointer with the thread it belongs to, so a cancelled search cannot reach the caller.
 * isRunning() stays true until both pointers are null.
 */
#include "cataloguing/desk/cataloguelookup.h"

#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"

#include "cataloguing/opac/nlcclient.h"

namespace catalix::desk {

using opac::THtmlThreade;

// Checked in order, so the most specific reason wins: a Z39.50 notice, then an oversized page,
// then a web time-out, then plain not-found. A web time-out followed by failing Z39.50 targets
// therefore shows the targets' notices.
QString LookupResult::message() const {
    if (found()) {
        return {};
    }
    if (!notice.isEmpty()) {
        return notice;
    }
    if (tooLarge) {
        return QStringLiteral("目录服务器返回的页面过大，已停止读取！");
    }
    if (!timeout.isEmpty()) {
        return QStringLiteral("连接服务器超时，请检查网络后重试！");
    }
    return kind == Kind::Book ? QStringLiteral("未找到该书籍资料！  ") : QStringLiteral("未找到该期刊资料！  ");
}

CatalogueLookup::CatalogueLookup(LookupResult::Kind kind, const opac::CatalogueSettings& settings, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_settings(settings) {}

CatalogueLookup::~CatalogueLookup() {
    // Destroying the thread object stops the lookup and waits for it.
    delete m_thread.data();
    // A Z39.50 search ends by its time-out at the latest.
    if (QThread* z3950 = m_z3950Thread.data()) {
        z3950->wait();
        delete z3950;
    }
}

// With no targets, or in WebOnly order, every lookup goes to the web catalogue alone.
bool CatalogueLookup::z3950Usable() const {
    return !m_z3950.targets.isEmpty() && m_z3950.order != marc::Z3950Settings::Order::WebOnly;
}

bool CatalogueLookup::start(const QString& request) {
    const QString wanted = request.trimmed().toUpper();
    if (wanted.isEmpty() || isRunning()) {
        return false;
    }
    // Z39.50 goes first for every usable order except WebFirst; WebFirst, WebOnly and empty
    // targets start with the web catalogue.
    if (z3950Usable() && m_z3950.order != marc::Z3950Settings::Order::WebFirst) {
        startZ3950(wanted, std::nullopt);
    } else {
        startWeb(wanted);
    }
    return true;
}

void CatalogueLookup::startZ3950(const QString& request, const std::optional<LookupResult>& web) {
    struct Outcome {
        QStringList marc;
        QStringList notices;
        bool timedOut = false;
    };
    // Shared by the worker, which fills it, and the finished() handler, which reads it only after
    // the thread has ended.
    auto outcome = std::make_shared<Outcome>();
    const QList<marc::Z3950Target> targets = m_z3950.targets;
    const int timeout = m_z3950.timeoutSeconds;
    const marc::Z3950Use use = m_kind == LookupResult::Kind::Book ? marc::Z3950Use::Isbn : marc::Z3950Use::Issn;
    QThread* thread = QThread::create([outcome, targets, timeout, use, request] {
        // Targets are tried in order; the loop ends at the first target that yields at least one
        // written record, while failing or unparsable targets fall through to the next.
        for (const marc::Z3950Target& target : targets) {
            const marc::Z3950Result r = marc::z3950Search(target, use, request, timeout, 1);
            if (r.status != marc::Z3950Result::Status::Found) {
                outcome->notices << r.message;
                outcome->timedOut = outcome->timedOut || r.status == marc::Z3950Result::Status::TimedOut;
                continue;
            }
            // The record as the web catalogue's come: ISO 2709 text counted in GBK bytes.
            for (const QByteArray& bytes : r.records) {
                marc::TIsoReader reader{QByteArrayView(bytes)};
                if (!target.charset.isEmpty()) {
                    reader.setEncoding(target.charset);
                }
                marc::TMarc record;
                if (reader.next(record) && record.FieldsCount() > 0) {
                    record.SetMarcCode(marc::TcAnsi);
                    const QString text = record.WriteIso2709();
                    if (!text.isEmpty()) {
                        outcome->marc << text;
                    }
                }
            }
            if (!outcome->marc.isEmpty()) {
                return;
            }
        }
    });
    m_z3950Thread = thread;
    // Only a Z39.50-first lookup falls back to the web after an empty Z39.50 search; when `web`
    // holds a result, the web was already asked.
    const bool webStillToAsk = !web.has_value() && m_z3950.order == marc::Z3950Settings::Order::Z3950First;
    const LookupResult before = web.value_or(LookupResult());
    connect(thread, &QThread::finished, this, [this, thread, outcome, request, webStillToAsk, before] {
        // Compared before the object goes: a cancelled search is dropped here.
        const bool current = m_z3950Thread == thread;
        thread->deleteLater();
        if (!current) {
            return;
        }
        m_z3950Thread = nullptr;
        if (outcome->marc.isEmpty() && webStillToAsk) {
            startWeb(request);
            return;
        }
        // Starts from the web result (hits, time-out, size flag) when there was one, so the Z39.50
        // records are added to what the web side reported.
        LookupResult result = before;
        result.kind = m_kind;
        result.request = request;
        result.marc = outcome->marc;
        if (!result.found()) {
            result.notice = outcome->notices.join(u'\n');
            if (result.notice.isEmpty()) {
                result.notice = m_kind == LookupResult::Kind::Book ? QStringLiteral("未找到该书籍资料！  ")
                                                                   : QStringLiteral("未找到该期刊资料！  ");
            }
        }
        emit recordsFound(static_cast<int>(result.marc.size()));
        emit finished(result);
    });
    // The Z39.50 search reports no steps, so progress is set once to the midpoint.
    emit progressChanged(50);
    thread->start();
}

void CatalogueLookup::startWeb(const QString& wanted) {
    const QString code = m_kind == LookupResult::Kind::Book ? QStringLiteral("isb") : QStringLiteral("iss");
    // The thread is a child of this object, so it lives no longer than the lookup does.
    auto* thread = new THtmlThreade(m_settings, m_session, code, wanted, QStringLiteral("nlc01"), this);
    // The form takes the first usable record; the others would only hold the desk up.
    thread->setFirstRecordOnly(true);
    m_thread = thread;
    // A signal already on its way when the lookup is cancelled must not reach the desk: each one is
    // checked against the lookup running now.
    connect(thread, &THtmlThreade::progressChanged, this, [this, thread](int percent) {
        if (m_thread == thread) {
            emit progressChanged(percent);
        }
    });
    connect(thread, &THtmlThreade::recordFound, this, [this, thread](const QString&, int found) {
        if (m_thread == thread) {
            emit recordsFound(found);
        }
    });
    connect(thread, &QThread::finished, this, [this, thread] {
        if (m_thread == thread) {
            onThreadFinished();
        }
    });
    thread->start();
}

// Clearing m_z3950Thread makes the finished() handler of the running Z39.50 search see a different
// pointer, delete its thread and return without emitting.
void CatalogueLookup::cancel() {
    // A Z39.50 search cannot be stopped half-way: it ends by its time-out and is then dropped.
    m_z3950Thread = nullptr;
    THtmlThreade* thread = m_thread.data();
    if (thread == nullptr) {
        return;
    }
    m_thread = nullptr;
    // Removes the guarded handlers above, so nothing from this thread reaches the desk even after
    // its pointer is reused.
    disconnect(thread, nullptr, this, nullptr);
    thread->requestInterruption();
    // Still a child of this object: destroying it with the desk waits for the thread to end.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // If the thread has already finished, finished() will not fire again and the connection above
    // would never delete it.
    if (thread->isFinished()) {
        thread->deleteLater();
    }
}

// Copies the thread's results before scheduling its deletion and clears m_thread first, so a slot
// connected to finished() sees isRunning() false and may start the next lookup.
void CatalogueLookup::onThreadFinished() {
    THtmlThreade* thread = m_thread.data();
    if (thread == nullptr) {
        return;
    }
    LookupResult result;
    result.kind = m_kind;
    result.request = thread->request();
    result.hits = thread->results().hits;
    result.marc = thread->results().marc;
    result.notFound = thread->results().notFound;
    result.timeout = thread->results().timeout;
    result.tooLarge = thread->results().tooLarge;
    m_thread = nullptr;
    thread->deleteLater();
    // WebFirst with nothing found: the web result is handed on and merged once the Z39.50 targets
    // answer; isRunning() stays true through the new thread.
    if (!result.found() && z3950Usable() && m_z3950.order == marc::Z3950Settings::Order::WebFirst) {
        startZ3950(result.request, result);
        return;
    }
    emit finished(result);
}

} // namespace catalix::desk
