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
    m_thread = thread;
    connect(thread, &THtmlThreade::progressChanged, this, &CatalogueLookup::progressChanged);
    connect(thread, &THtmlThreade::recordFound, this, [this](const QString&, int found) { emit recordsFound(found); });
    connect(thread, &QThread::finished, this, &CatalogueLookup::onThreadFinished);
    thread->start();
    return true;
}

void CatalogueLookup::onThreadFinished() {
    THtmlThreade* thread = m_thread.data();
    if (thread == nullptr) {
        return;
    }
    LookupResult result;
    result.kind = m_kind;
    result.request = thread->request();
    result.marc = thread->results().marc;
    result.notFound = thread->results().notFound;
    result.timeout = thread->results().timeout;
    result.tooLarge = thread->results().tooLarge;
    m_thread = nullptr;
    thread->deleteLater();
    emit finished(result);
}

} // namespace catalix::desk
