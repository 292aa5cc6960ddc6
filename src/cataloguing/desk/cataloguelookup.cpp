#include "cataloguing/desk/cataloguelookup.h"

#include "cataloguing/opac/nlcclient.h"

namespace catalix::desk {

using opac::THtmlThreade;

QString LookupResult::message() const {
    if (found()) {
        return {};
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
}

bool CatalogueLookup::start(const QString& request) {
    const QString wanted = request.trimmed().toUpper();
    if (wanted.isEmpty() || isRunning()) {
        return false;
    }
    const QString code = m_kind == LookupResult::Kind::Book ? QStringLiteral("isb") : QStringLiteral("iss");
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
    return true;
}

void CatalogueLookup::cancel() {
    THtmlThreade* thread = m_thread.data();
    if (thread == nullptr) {
        return;
    }
    m_thread = nullptr;
    disconnect(thread, nullptr, this, nullptr);
    thread->requestInterruption();
    // Still a child of this object: destroying it with the desk waits for the thread to end.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (thread->isFinished()) {
        thread->deleteLater();
    }
}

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
    emit finished(result);
}

} // namespace catalix::desk
