// The web catalogue in a real browser: Debian's chromium, headless, driven over its DevTools
// protocol. Search, open a book, log in, renew, log out; the pages are grabbed at a desktop and a
// phone width (into LENDORA_OPAC_SHOTS when set) and must fit the phone without sideways scrolling.
#include "opacfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>

using namespace opactest;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {

// One page of the browser over the DevTools protocol: commands wait for their answer, events are
// kept until asked for.
class DevTools {
public:
    // Installs the message handler: messages with an id are answers kept for call(), all others
    // are events of which only the method name is kept. Waits up to 10 seconds and reports whether
    // the socket connected.
    bool open(const QUrl& url) {
        QEventLoop loop;
        QObject::connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains(QStringLiteral("id"))) {
                m_replies.insert(message.value(QStringLiteral("id")).toInt(), message);
            } else {
                m_events << message.value(QStringLiteral("method")).toString();
            }
        });
        m_socket.open(url);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }

    // Sends with a fresh id and polls every 10 ms, letting events run, until that id's answer
    // arrives or 20 seconds pass; on timeout take() yields an empty object. Errors are only
    // logged, so a failed command gives an empty result and the following check catches it.
    QJsonObject call(const QString& method, const QJsonObject& params = {}) {
        const int id = ++m_nextId;
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("id"), id},
                                                                             {QStringLiteral("method"), method},
                                                                             {QStringLiteral("params"), params}})
                                                       .toJson(QJsonDocument::Compact)));
        QElapsedTimer timer;
        timer.start();
        while (!m_replies.contains(id) && timer.elapsed() < 20000) {
            QTest::qWait(10);
        }
        const QJsonObject reply = m_replies.take(id);
        if (reply.contains(QStringLiteral("error"))) {
            qWarning() << method << reply.value(QStringLiteral("error"));
        }
        return reply.value(QStringLiteral("result")).toObject();
    }

    // Runs `script` in the page; its value.
    QJsonValue eval(const QString& script) {
        // returnByValue asks for the value itself instead of a remote object handle, so strings,
        // numbers and booleans arrive as plain JSON.
        const QJsonObject r = call(QStringLiteral("Runtime.evaluate"),
                                   {{QStringLiteral("expression"), script}, {QStringLiteral("returnByValue"), true}});
        return r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    // Runs `script` (a click, a navigation) and waits until the page it leads to has loaded.
    bool load(const QString& script) {
        // Cleared before the script runs, so a load event left from the previous page cannot end
        // the wait.
        m_events.clear();
        eval(script);
        return waitEvent(QStringLiteral("Page.loadEventFired"));
    }
    // A redirect, such as /my to /login without a session, completes before the load event, which
    // is why tests read location afterwards.
    bool navigate(const QUrl& url) {
        m_events.clear();
        call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url.toString()}});
        return waitEvent(QStringLiteral("Page.loadEventFired"));
    }

    // At scale 1 a screenshot's pixel width equals the emulated width, 1280 or 390 in the test;
    // mobile switches on phone-style viewport behaviour.
    void setWidth(int width, int height, bool mobile) {
        call(QStringLiteral("Emulation.setDeviceMetricsOverride"), {{QStringLiteral("width"), width},
                                                                    {QStringLiteral("height"), height},
                                                                    {QStringLiteral("deviceScaleFactor"), 1},
                                                                    {QStringLiteral("mobile"), mobile}});
    }

    // The file is written only when saveAs is non-empty; the decoded image is returned either way
    // so tests can check its width.
    QImage screenshot(const QString& saveAs) {
        const QJsonObject r =
            call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), QStringLiteral("png")}});
        const QByteArray png = QByteArray::fromBase64(r.value(QStringLiteral("data")).toString().toLatin1());
        if (!saveAs.isEmpty()) {
            QFile file(saveAs);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(png);
            }
        }
        return QImage::fromData(png, "PNG");
    }

private:
    // Polls every 10 ms for up to 20 seconds, then waits 50 ms more so scripts run on load get a
    // moment before the caller inspects the page.
    bool waitEvent(const QString& method) {
        QElapsedTimer timer;
        timer.start();
        while (!m_events.contains(method) && timer.elapsed() < 20000) {
            QTest::qWait(10);
        }
        QTest::qWait(50);
        return m_events.contains(method);
    }

    QWebSocket m_socket;
    // Ids start at 1 and rise with each command, pairing answers with calls.
    int m_nextId = 0;
    // Answers not yet claimed; call() takes its own out.
    QHash<int, QJsonObject> m_replies;
    // Method names of events since the last clear; only waitEvent reads them.
    QStringList m_events;
};

} // namespace

class TestOpacBrowser : public QObject {
    Q_OBJECT

private slots:
    void searchOpenLoginRenewLogout();
};

// One reader session end to end in a real browser against a Server on the seeded library: page
// content, redirects, cookie visibility, phone-width layout and the renewal as stored.
void TestOpacBrowser::searchOpenLoginRenewLogout() {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    QVERIFY2(!chromium.isEmpty(), "chromium is not installed (scripts/deps.sh installs it)");
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    QVERIFY(seedLibrary(testDb.db()));
    MockClock clock;
    Server server(testDb, clock);
    QVERIFY(server.port() != 0);

    // A throwaway profile keeps runs apart and is where the browser writes DevToolsActivePort.
    QTemporaryDir profile;
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.setStandardOutputFile(QProcess::nullDevice());
    // Debugging port 0 lets the browser choose; the chosen port is read back from the profile
    // below.
    browser.start(chromium,
                  {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                   QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                   QStringLiteral("--disable-extensions"), QStringLiteral("--disable-background-networking"),
                   QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                   QStringLiteral("--user-data-dir=") + profile.path(),
                   QStringLiteral("--remote-debugging-address=127.0.0.1"), QStringLiteral("--remote-debugging-port=0"),
                   QStringLiteral("about:blank")});
    QVERIFY(browser.waitForStarted());
    // Runs on every exit, including early returns from failed checks: terminate first, kill if the
    // browser has not ended within 5 seconds.
    const auto stop = qScopeGuard([&browser] {
        browser.terminate();
        if (!browser.waitForFinished(5000)) {
            browser.kill();
            browser.waitForFinished(5000);
        }
    });
    QFile portFile(profile.filePath(QStringLiteral("DevToolsActivePort")));
    // The file appears once the debugging endpoint is up; only its first line, the port, is used.
    QTRY_VERIFY_WITH_TIMEOUT(portFile.exists() && portFile.size() > 0, 30000);
    QVERIFY(portFile.open(QIODevice::ReadOnly));
    const quint16 devtoolsPort = quint16(portFile.readLine().trimmed().toUInt());
    QVERIFY(devtoolsPort != 0);

    // The page target's socket.
    QNetworkAccessManager nam;
    // /json/list describes the open targets; the one of type page, the about:blank tab started
    // above, gives the socket to drive.
    QNetworkReply* list =
        nam.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(devtoolsPort))));
    QTRY_VERIFY_WITH_TIMEOUT(list->isFinished(), 10000);
    QUrl pageSocket;
    for (const QJsonValue& target : QJsonDocument::fromJson(list->readAll()).array()) {
        if (target.toObject().value(QStringLiteral("type")).toString() == QStringLiteral("page")) {
            pageSocket = QUrl(target.toObject().value(QStringLiteral("webSocketDebuggerUrl")).toString());
        }
    }
    list->deleteLater();
    QVERIFY(pageSocket.isValid());
    DevTools page;
    QVERIFY(page.open(pageSocket));
    // Without Page.enable no Page.loadEventFired arrives, and every load() and navigate() would
    // time out.
    page.call(QStringLiteral("Page.enable"));
    const QString shots = qEnvironmentVariable("LENDORA_OPAC_SHOTS");
    // Gives an empty path when LENDORA_OPAC_SHOTS is unset, which makes screenshot() skip saving.
    const auto shot = [&](const QString& name) {
        return shots.isEmpty() ? QString() : QDir(shots).filePath(name);
    };

    // Home: the stylesheet is applied and nothing is fetched from anywhere else.
    page.setWidth(1280, 900, false);
    QVERIFY(page.navigate(server.url(u8("/"))));
    // The computed header colour shows the stylesheet applied; the resource check fails if
    // anything was fetched from an origin other than the server's.
    QCOMPARE(page.eval(u8("getComputedStyle(document.querySelector('header')).backgroundColor")).toString(),
             u8("rgb(31, 78, 121)"));
    QVERIFY(page.eval(u8("performance.getEntriesByType('resource').every(e => e.name.startsWith(location.origin))"))
                .toBool());

    // Search as a reader types it.
    QVERIFY(page.load(u8("document.querySelector('input[name=q]').value = '红楼梦';"
                         "document.querySelector('form.search button').click()")));
    QCOMPARE(page.eval(u8("location.pathname")).toString(), u8("/search"));
    // 2 matches the two seeded copies of 红楼梦, B001 and B002.
    QCOMPARE(page.eval(u8("document.getElementById('total').textContent")).toString(), u8("2"));
    QCOMPARE(page.screenshot(shot(u8("search-desktop.png"))).width(), 1280);

    // Open the book: its cover loads from the server under the page's content policy.
    QVERIFY(page.load(u8("document.querySelector('a.title[href=\"/book/B001\"]').click()")));
    QCOMPARE(page.eval(u8("document.querySelector('h1').textContent")).toString(), u8("红楼梦"));
    // Retried because the cover can finish after the load event; an image that is blocked or fails
    // keeps naturalWidth 0.
    QTRY_COMPARE(page.eval(u8("document.querySelector('img.cover').naturalWidth")).toInt(), 1);
    page.screenshot(shot(u8("book-desktop.png")));

    // My library without a session leads to the login; logging in leads back, with a cookie no
    // script can read.
    QVERIFY(page.navigate(server.url(u8("/my"))));
    // Without a session /my ends on /login.
    QCOMPARE(page.eval(u8("location.pathname")).toString(), u8("/login"));
    QVERIFY(page.load(u8("document.querySelector('input[name=reader]').value = 'R001';"
                         "document.querySelector('input[name=password]').value = 'pw-001';"
                         "document.querySelector('form.login button').click()")));
    QCOMPARE(page.eval(u8("location.pathname")).toString(), u8("/my"));
    QVERIFY(page.eval(u8("document.body.textContent")).toString().contains(u8("张三")));
    // Empty although logged in: the session cookie is hidden from scripts.
    QCOMPARE(page.eval(u8("document.cookie")).toString(), QString());

    // At a phone's width the pages fit without sideways scrolling.
    page.setWidth(390, 844, true);
    // The search path is 红楼梦 percent-encoded as UTF-8, as the browser would send it; /my still
    // opens because the session survives the viewport change.
    for (const char* path : {"/", "/search?q=%E7%BA%A2%E6%A5%BC%E6%A2%A6", "/book/B001", "/my"}) {
        QVERIFY(page.navigate(server.url(QString::fromLatin1(path))));
        // scrollWidth above innerWidth would mean sideways scrolling; the path names the failing
        // page.
        QVERIFY2(page.eval(u8("document.documentElement.scrollWidth <= window.innerWidth")).toBool(), path);
    }
    QCOMPARE(page.screenshot(shot(u8("my-phone.png"))).width(), 390);

    // Renew B001 with its button, then log out.
    QVERIFY(page.load(
        u8("document.querySelector('input[name=item][value=\"B001\"]').form.querySelector('button').click()")));
    // The flash text and the stored count both show one renewal of B001, which was seeded with
    // none.
    QCOMPARE(page.eval(u8("document.querySelector('.flash').textContent")).toString(), u8("续借成功！"));
    QCOMPARE(renewalsOf(testDb.db(), ItemKind::Book, u8("B001")), 1);
    page.screenshot(shot(u8("renewed-phone.png")));
    // Logging out lands on the home page, and /my afterwards leads to /login again.
    QVERIFY(page.load(u8("document.querySelector('form[action=\"/logout\"] button').click()")));
    QCOMPARE(page.eval(u8("location.pathname")).toString(), u8("/"));
    page.screenshot(shot(u8("home-phone.png")));
    QVERIFY(page.navigate(server.url(u8("/my"))));
    QCOMPARE(page.eval(u8("location.pathname")).toString(), u8("/login"));
}

// Runs under a core application with no window system, the browser being headless.
QTEST_GUILESS_MAIN(TestOpacBrowser)
#include "tst_opacbrowser.moc"
