/*
 * Checks Z39.50 target addresses and stored settings, then runs one blocking ISBN or ISSN search
 * through the YAZ ZOOM API. parse and load both end in valid(), so only targets with plain ASCII
 * host and database names, a port from 1 to 65535 and a known record syntax get through.
 * z3950Search checks again before connecting. It owns its options, connection and result set
 * through unique_ptr deleters. After each ZOOM call it asks failure() whether the connection
 * recorded an error and turns that into the desk's message.
 */
#include "cataloguing/marc/z3950client.h"

#include <QRegularExpression>
#include <QSettings>

#include <yaz/zoom.h>

#include <memory>

namespace catalix::marc {

namespace {

// A host name, IPv4 address or bracket-less IPv6 is never more than these characters; a database
// name the same without the colon.
bool plainName(const QString& text, bool allowColon) {
    // An empty name is refused, so a stored target with no host or database never counts as valid.
    if (text.isEmpty() || text.size() > 255) {
        return false;
    }
    for (const QChar c : text) {
        // Only ASCII letters, digits, dot, hyphen and underscore pass, so the later toLatin1()
        // calls lose nothing. The colon is allowed only in hosts, for IPv6 addresses kept without
        // brackets.
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                        c == u'-' || c == u'_' || (allowColon && c == u':');
        if (!ok) {
            return false;
        }
    }
    return true;
}

struct OptionsDeleter {
    void operator()(ZOOM_options o) const { ZOOM_options_destroy(o); }
};
struct ConnectionDeleter {
    void operator()(ZOOM_connection c) const { ZOOM_connection_destroy(c); }
};
struct ResultSetDeleter {
    void operator()(ZOOM_resultset r) const { ZOOM_resultset_destroy(r); }
};

// The connection's error as a result; nothing when there is none.
std::optional<Z3950Result> failure(ZOOM_connection c, const Z3950Target& target) {
    const char* message = nullptr;
    const char* addinfo = nullptr;
    // The library may leave message or addinfo null, hence the null checks below.
    const int code = ZOOM_connection_error(c, &message, &addinfo);
    if (code == ZOOM_ERROR_NONE) {
        return std::nullopt;
    }
    Z3950Result r;
    // A timeout is the only error with a status of its own; connection failures and every other
    // error keep the result's default Failed status.
    if (code == ZOOM_ERROR_TIMEOUT) {
        r.status = Z3950Result::Status::TimedOut;
        r.message = QStringLiteral("Z39.50 目标 %1 在限定时间内没有应答").arg(target.address());
    } else if (code == ZOOM_ERROR_CONNECT || code == ZOOM_ERROR_CONNECTION_LOST) {
        r.message = QStringLiteral("无法连接 Z39.50 目标 %1").arg(target.address());
    } else {
        // Other errors quote the server's message, and its extra information in full-width
        // parentheses when that is non-empty.
        r.message =
            QStringLiteral("Z39.50 目标 %1 报错：%2%3")
                .arg(target.address(), QString::fromUtf8(message ? message : ""),
                     addinfo && *addinfo ? QStringLiteral("（%1）").arg(QString::fromUtf8(addinfo)) : QString());
    }
    return r;
}

} // namespace

std::optional<Z3950Target> Z3950Target::parse(const QString& address) {
    // The host is either a run with no colon or slash, or a bracketed IPv6 literal; the port is
    // one to five digits; everything after the first slash is the database. For example
    // "[::1]:2100/db" gives host "::1", port 2100 and database "db".
    static const QRegularExpression form(QStringLiteral("^([^:/]+|\\[[0-9A-Fa-f:.]+\\])(?::(\\d{1,5}))?/(.+)$"));
    const QRegularExpressionMatch m = form.match(address.trimmed());
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    Z3950Target t;
    t.host = m.captured(1);
    if (t.host.startsWith(u'[')) {
        // The brackets are dropped here; address() puts them back for any host that contains a
        // colon.
        t.host = t.host.mid(1, t.host.size() - 2);
    }
    // Five digits can still exceed 65535, as 99999 does; valid() below refuses that, as it refuses
    // port 0.
    t.port = m.captured(2).isEmpty() ? 210 : m.captured(2).toInt();
    t.database = m.captured(3);
    t.name = t.address();
    if (!t.valid()) {
        return std::nullopt;
    }
    return t;
}

QString Z3950Target::address() const {
    const QString h = host.contains(u':') ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1:%2/%3").arg(h).arg(port).arg(database);
}

bool Z3950Target::valid() const {
    // The name and charset are not checked, only the fields used to connect and query.
    return plainName(host, true) && port > 0 && port < 65536 && plainName(database, false) &&
           (syntax == QLatin1String("unimarc") || syntax == QLatin1String("usmarc"));
}

QList<Z3950Target> Z3950Settings::defaultTargets() {
    Z3950Target nlc;
    nlc.name = QStringLiteral("国家图书馆联合编目中心");
    nlc.host = QStringLiteral("202.96.31.29");
    nlc.port = 2100;
    nlc.database = QStringLiteral("uacn_bib");
    nlc.syntax = QStringLiteral("unimarc");
    return {nlc};
}

QString Z3950Settings::orderName(Order order) {
    switch (order) {
    case Order::WebFirst:
        return QStringLiteral("web-first");
    case Order::Z3950First:
        return QStringLiteral("z3950-first");
    case Order::WebOnly:
        return QStringLiteral("web");
    case Order::Z3950Only:
        return QStringLiteral("z3950");
    }
    return {};
}

Z3950Settings Z3950Settings::load(const QSettings& settings) {
    Z3950Settings s;
    const QString order = settings.value(QStringLiteral("Z3950/Order")).toString();
    // An absent or unknown Order leaves the WebFirst default, since no name matches it.
    for (Order o : {Order::WebFirst, Order::Z3950First, Order::WebOnly, Order::Z3950Only}) {
        if (order == orderName(o)) {
            s.order = o;
        }
    }
    const int timeout = settings.value(QStringLiteral("Z3950/Timeout"), 15).toInt();
    // A timeout outside 1 to 300 seconds, or text that is not a number (toInt gives 0), falls back
    // to 15.
    s.timeoutSeconds = timeout > 0 && timeout <= 300 ? timeout : 15;
    // Only a store with no Count key at all gets the default list. A saved Count of 0 loads no
    // targets.
    if (!settings.contains(QStringLiteral("Z3950/Count"))) {
        s.targets = defaultTargets();
        return s;
    }
    const int count = settings.value(QStringLiteral("Z3950/Count")).toInt();
    // At most 100 targets are read, whatever Count says. An invalid target is dropped, so the ones
    // after it move up.
    for (int i = 0; i < count && i < 100; ++i) {
        const QString key = QStringLiteral("Z3950/Target%1/").arg(i);
        Z3950Target t;
        t.name = settings.value(key + QStringLiteral("Name")).toString();
        t.host = settings.value(key + QStringLiteral("Host")).toString();
        t.port = settings.value(key + QStringLiteral("Port"), 210).toInt();
        t.database = settings.value(key + QStringLiteral("Database")).toString();
        t.syntax = settings.value(key + QStringLiteral("Syntax"), QStringLiteral("unimarc")).toString();
        t.charset = settings.value(key + QStringLiteral("Charset")).toString();
        if (t.valid()) {
            s.targets << t;
        }
    }
    return s;
}

void Z3950Settings::save(QSettings& settings) const {
    settings.setValue(QStringLiteral("Z3950/Order"), orderName(order));
    settings.setValue(QStringLiteral("Z3950/Timeout"), timeoutSeconds);
    settings.setValue(QStringLiteral("Z3950/Count"), static_cast<int>(targets.size()));
    for (int i = 0; i < targets.size(); ++i) {
        const QString key = QStringLiteral("Z3950/Target%1/").arg(i);
        const Z3950Target& t = targets.at(i);
        settings.setValue(key + QStringLiteral("Name"), t.name);
        settings.setValue(key + QStringLiteral("Host"), t.host);
        settings.setValue(key + QStringLiteral("Port"), t.port);
        settings.setValue(key + QStringLiteral("Database"), t.database);
        settings.setValue(key + QStringLiteral("Syntax"), t.syntax);
        settings.setValue(key + QStringLiteral("Charset"), t.charset);
    }
}

Z3950Result z3950Search(const Z3950Target& target, Z3950Use use, const QString& value, int timeoutSeconds,
                        int maxRecords) {
    Z3950Result result;
    if (!target.valid()) {
        result.message = QStringLiteral("Z39.50 目标设置不完整：%1").arg(target.address());
        return result;
    }
    // Only digits and X go into the query: nothing typed can change what the query asks.
    QString term;
    // For example "978-7-111-1234-x" becomes "97871111234X". The ASCII check keeps out digits from
    // other scripts, which isDigit() also accepts.
    for (const QChar c : value) {
        if (c.isDigit() && c.unicode() < 128) {
            term += c;
        } else if (c == u'x' || c == u'X') {
            term += u'X';
        }
    }
    if (term.isEmpty()) {
        result.message = use == Z3950Use::Isbn ? QStringLiteral("ISBN 中没有数字") : QStringLiteral("ISSN 中没有数字");
        return result;
    }
    std::unique_ptr<ZOOM_options_p, OptionsDeleter> options(ZOOM_options_create());
    // The timeout is kept at one second or more, so a zero or negative argument never reaches the
    // library.
    ZOOM_options_set(options.get(), "timeout", QByteArray::number(std::max(1, timeoutSeconds)).constData());
    ZOOM_options_set(options.get(), "databaseName", target.database.toLatin1().constData());
    ZOOM_options_set(options.get(), "preferredRecordSyntax", target.syntax.toLatin1().constData());
    ZOOM_options_set(options.get(), "elementSetName", "F");
    // The unique_ptrs are destroyed in reverse order of declaration: the result set first, then
    // the connection, then the options it was created from.
    std::unique_ptr<ZOOM_connection_p, ConnectionDeleter> c(ZOOM_connection_create(options.get()));
    ZOOM_connection_connect(c.get(), target.host.toLatin1().constData(), target.port);
    if (auto f = failure(c.get(), target)) {
        return *f;
    }
    // For an ISBN the query reads @attr 1=7 "97871111234X". The term holds only digits and X, so
    // it can never close the quotes or add operators.
    const QByteArray pqf = QByteArrayLiteral("@attr 1=") + QByteArray::number(static_cast<int>(use)) +
                           QByteArrayLiteral(" \"") + term.toLatin1() + '"';
    std::unique_ptr<ZOOM_resultset_p, ResultSetDeleter> set(ZOOM_connection_search_pqf(c.get(), pqf.constData()));
    if (auto f = failure(c.get(), target)) {
        return *f;
    }
    const size_t hits = ZOOM_resultset_size(set.get());
    if (hits == 0) {
        result.status = Z3950Result::Status::NotFound;
        result.message = QStringLiteral("Z39.50 目标 %1 中没有 %2 的记录").arg(target.address(), term);
        return result;
    }
    // At least one record is always asked for: 12 hits with maxRecords 5 fetch 5, and maxRecords 0
    // still fetches 1.
    const size_t wanted = std::min(hits, static_cast<size_t>(std::max(1, maxRecords)));
    for (size_t i = 0; i < wanted; ++i) {
        ZOOM_record record = ZOOM_resultset_record(set.get(), i);
        // An error on a later record keeps the records already gathered and reports Found; only a
        // failure before the first record returns the error.
        if (auto f = failure(c.get(), target)) {
            if (!result.records.isEmpty()) {
                break; // what came before the failure is kept
            }
            return *f;
        }
        int length = 0;
        // Missing or empty records are skipped rather than stored as empty byte arrays.
        const char* raw = record ? ZOOM_record_get(record, "raw", &length) : nullptr;
        if (raw && length > 0) {
            result.records << QByteArray(raw, length);
        }
    }
    // Hits that gave no usable bytes are reported as NotFound with their own message, not as a
    // failure.
    if (result.records.isEmpty()) {
        result.status = Z3950Result::Status::NotFound;
        result.message = QStringLiteral("Z39.50 目标 %1 没有送回可用的记录").arg(target.address());
        return result;
    }
    result.status = Z3950Result::Status::Found;
    return result;
}

} // namespace catalix::marc
