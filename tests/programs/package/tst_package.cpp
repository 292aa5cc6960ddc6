/*
 * Builds the Debian package with cpack from this build's configuration, unpacks it with dpkg -x
 * into a temporary root, and checks it from several sides: its control fields, its file list and
 * executable bits, its desktop entries and gzipped manual page, lintian's errors, and whether the
 * programs start from the unpacked tree. initTestCase has to pass first, since every other test
 * reads the m_deb and m_root it sets. Every outside tool runs through runTool, which gathers the
 * exit code and both output streams. desktop-file-validate, man and lintian are used only when
 * they are found on the PATH.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The result of one run. code stays -1 when the process timed out or crashed, so a check for code
// == 0 fails in either case.
struct Ran {
    int code = -1;
    QString out;
    QString err;
};

// An empty env leaves the child with the test's own environment, which is QProcess's default. On a
// timeout the process is killed and reaped, no output is gathered, and err names the program.
Ran runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env = {},
            int timeoutMs = 600000) {
    QProcess p;
    if (!env.isEmpty()) {
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = u"did not finish: "_s + program;
        return r;
    }
    // A crash reports -1 rather than QProcess's exit code, which means nothing after a crash.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Every file and link under `root`, relative to it.
QStringList filesUnder(const QString& root) {
    QStringList out;
    // System brings in symbolic links, broken ones too, and Hidden brings in dot files, so a stray
    // link or hidden file shows up. The sort makes two listings comparable with QCOMPARE.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out << QDir(root).relativeFilePath(it.next());
    }
    out.sort();
    return out;
}

// gzip -dc writes the text to standard output. A missing or broken file gives an empty text, so
// the checks on the page fail instead of crashing.
QString gunzip(const QString& file) {
    return runTool(u"gzip"_s, {u"-dc"_s, file}).out;
}

} // namespace

// The Debian package as a library's computer teacher installs it.
class tst_Package : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void controlFields();
    void contents_data();
    void contents();
    void desktopEntriesAndManualPage();
    void lintianFindsNoError();
    void programsStartFromTheUnpackedRoot();

private:
    QString field(const QString& name) const;
    // The environment of a user whose home is the test's own, as after a fresh log-in.
    QProcessEnvironment userEnvironment() const;

    // The temporary folder holds out (the built package), root (the unpacked tree) and home (the
    // user's home in programsStartFromTheUnpackedRoot).
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root;
};

void tst_Package::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString out = m_dir.filePath(u"out"_s);
    // cpack installs what this build folder made (the package does not build the tree again).
    const Ran made = runTool(QStringLiteral(LENDORA_CPACK),
                             {u"-G"_s, u"DEB"_s, u"--config"_s, QStringLiteral(LENDORA_CPACK_CONFIG), u"-B"_s, out});
    QVERIFY2(made.code == 0, qPrintable(made.out + made.err));
    const QStringList debs = QDir(out).entryList({u"*.deb"_s}, QDir::Files);
    // Exactly one package, named after the configured version and amd64. For example, version
    // 1.2.0 expects lendora_1.2.0_amd64.deb and nothing else in out.
    QCOMPARE(debs, QStringList{u"lendora_%1_amd64.deb"_s.arg(QStringLiteral(LENDORA_VERSION))});
    m_deb = QDir(out).filePath(debs.first());
    m_root = m_dir.filePath(u"root"_s);
    // dpkg -x unpacks only the data files, without running maintainer scripts, so the tree under
    // m_root is exactly what the package ships.
    const Ran unpacked = runTool(u"dpkg"_s, {u"-x"_s, m_deb, m_root});
    QVERIFY2(unpacked.code == 0, qPrintable(unpacked.err));
}

// dpkg-deb -f prints one control field. trimmed drops the trailing newline, and a field that is
// absent gives an empty text.
QString tst_Package::field(const QString& name) const {
    return runTool(u"dpkg-deb"_s, {u"-f"_s, m_deb, name}).out.trimmed();
}

void tst_Package::controlFields() {
    QCOMPARE(field(u"Package"_s), u"lendora"_s);
    QCOMPARE(field(u"Version"_s), QStringLiteral(LENDORA_VERSION));
    // The address must have one @ and no spaces, inside angle brackets after a name.
    QVERIFY(field(u"Maintainer"_s).contains(QRegularExpression(u"^.+ <[^@ ]+@[^@ ]+>$"_s)));
    const QString description = field(u"Description"_s);
    QVERIFY2(description.contains(u"图书借阅"_s) && description.contains(u"lending desk"_s), qPrintable(description));
    // dpkg-shlibdeps' libraries besides the plug-ins the programs load by name.
    const QString depends = field(u"Depends"_s);
    // A substring check, so a package such as libqt6core6t64 would also satisfy libqt6core6.
    for (const QString& package :
         {u"libqt6core6"_s, u"libqt6widgets6"_s, u"libqt6sql6-sqlite"_s, u"libqt6sql6-psql"_s, u"qt6-qpa-plugins"_s}) {
        QVERIFY2(depends.contains(package), qPrintable(package + u" in "_s + depends));
    }
    QVERIFY(field(u"Recommends"_s).contains(u"postgresql-client"_s));
}

void tst_Package::contents_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    // Programs must carry the executable bit. The other files, added below, must not carry it.
    for (const QString& program : {u"Lendora"_s, u"Catalix"_s, u"lendoractl"_s, u"lendora-xlsread"_s}) {
        QTest::newRow(qPrintable(program)) << u"usr/bin/"_s + program << true;
    }
#ifdef LENDORA_PACKAGES_OPAC
    QTest::newRow("lendora-opac") << u"usr/bin/lendora-opac"_s << true;
#endif
    for (const QString& file :
         {u"usr/share/applications/lendora.desktop"_s, u"usr/share/applications/catalix.desktop"_s,
          u"usr/share/icons/hicolor/scalable/apps/lendora.svg"_s,
          u"usr/share/icons/hicolor/scalable/apps/catalix.svg"_s, u"usr/share/man/man1/lendoractl.1.gz"_s,
          u"usr/share/doc/lendora/copyright"_s, u"usr/share/doc/lendora/changelog.gz"_s}) {
        QTest::newRow(qPrintable(file)) << file << false;
    }
}

void tst_Package::contents() {
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(QDir(m_root).filePath(path));
    QVERIFY2(info.isFile(), qPrintable(path));
    // A comparison rather than a plain check, so a data file marked executable fails as well.
    QCOMPARE(info.isExecutable(), executable);
    // Everything lies under /usr, and only where a package puts programs and shared data.
    for (const QString& file : filesUnder(m_root)) {
        QVERIFY2(file.startsWith(u"usr/bin/"_s) || file.startsWith(u"usr/share/"_s), qPrintable(file));
    }
}

void tst_Package::desktopEntriesAndManualPage() {
    // expected is read by the same index as entries, so the two lists must keep the same order and
    // length.
    const QStringList expected{u"Lendora 图书借阅"_s, u"Catalix 图书编目"_s};
    const QStringList entries{u"lendora"_s, u"catalix"_s};
    for (int i = 0; i < entries.size(); ++i) {
        QFile f(QDir(m_root).filePath(u"usr/share/applications/"_s + entries.at(i) + u".desktop"_s));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        QVERIFY(lines.contains(u"Name[zh_CN]="_s + expected.at(i)));
        // value(0) gives an empty text when there is no Exec= line, and mid(5) drops the key. The
        // value is taken as a bare name under usr/bin, so arguments or a full path in Exec fail
        // the check.
        const QString exec = lines.filter(QRegularExpression(u"^Exec="_s)).value(0).mid(5);
        const QString icon = lines.filter(QRegularExpression(u"^Icon="_s)).value(0).mid(5);
        // The menu starts a program of the package with an icon of the package.
        QVERIFY2(QFileInfo(QDir(m_root).filePath(u"usr/bin/"_s + exec)).isExecutable(), qPrintable(exec));
        QVERIFY(
            QFileInfo::exists(QDir(m_root).filePath(u"usr/share/icons/hicolor/scalable/apps/"_s + icon + u".svg"_s)));
        if (const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s); !validate.isEmpty()) {
            const Ran checked = runTool(validate, {f.fileName()});
            QVERIFY2(checked.code == 0, qPrintable(checked.out));
        }
    }
    // The manual page is lendoractl's own help text, one entry per command.
    const QString page = gunzip(QDir(m_root).filePath(u"usr/share/man/man1/lendoractl.1.gz"_s));
    QVERIFY(page.startsWith(u".TH LENDORACTL 1"_s));
    const Ran help = runTool(QDir(m_root).filePath(u"usr/bin/lendoractl"_s), {u"help"_s});
    QCOMPARE(help.code, 0);
    // Help lines that start with exactly two spaces and then a non-space name a command. The first
    // word of each must appear in the page right after a .TP line.
    const QStringList commands = help.out.split(u'\n').filter(QRegularExpression(u"^  \\S"_s));
    QVERIFY(commands.size() > 5);
    for (const QString& line : commands) {
        const QString command = line.trimmed().section(u' ', 0, 0);
        QVERIFY2(page.contains(u".TP\n"_s + command), qPrintable(command));
    }
    // man source escapes hyphens as \-, so the usage line is matched in that form.
    QVERIFY(page.contains(u"backup (\\-\\-db PATH | \\-\\-server) \\-\\-to DIR"_s));
    if (const QString man = QStandardPaths::findExecutable(u"man"_s); !man.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed width keeps man's line breaks from depending on the terminal.
        env.insert(u"MANWIDTH"_s, u"100"_s);
        const Ran shown = runTool(
            man, {u"--warnings"_s, u"-l"_s, QDir(m_root).filePath(u"usr/share/man/man1/lendoractl.1.gz"_s)}, env);
        QVERIFY2(shown.code == 0 && shown.out.contains(u"lendoractl"_s), qPrintable(shown.err));
    }
}

void tst_Package::lintianFindsNoError() {
    const QString lintian = QStandardPaths::findExecutable(u"lintian"_s);
    if (lintian.isEmpty()) {
        QSKIP("lintian is not installed (scripts/deps.sh installs it)");
    }
    const Ran checked = runTool(lintian, {u"--allow-root"_s, m_deb});
    // Only error tags (lines starting "E: ") fail the test. Warnings and informational tags pass.
    const QStringList errors = checked.out.split(u'\n').filter(QRegularExpression(u"^E: "_s));
    QVERIFY2(errors.isEmpty(), qPrintable(checked.out + checked.err));
}

QProcessEnvironment tst_Package::userEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables would steer the programs to folders outside the test's home, so they are
    // removed and HOME alone decides where data goes.
    for (const QString& name : {u"LENDORA_HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s}) {
        env.remove(name);
    }
    env.insert(u"HOME"_s, m_dir.filePath(u"home"_s));
    // The offscreen platform lets the desks open their windows without a display.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The unpacked usr/bin comes first, so an installed copy of the programs elsewhere is never
    // started.
    env.insert(u"PATH"_s, QDir(m_root).filePath(u"usr/bin"_s) + u":/usr/bin:/bin"_s);
    return env;
}

void tst_Package::programsStartFromTheUnpackedRoot() {
    QVERIFY(QDir().mkpath(m_dir.filePath(u"home"_s)));
    // A snapshot taken before anything runs, compared at the end to show that nothing was written
    // into the tree.
    const QStringList before = filesUnder(m_root);
    const QProcessEnvironment env = userEnvironment();
    const QString bin = QDir(m_root).filePath(u"usr/bin/"_s);

    // lendoractl init on a new database.
    const QString file = m_dir.filePath(u"home/library.dat"_s);
    const Ran init = runTool(bin + u"lendoractl"_s, {u"init"_s, u"--db"_s, file}, env);
    QVERIFY2(init.code == 0, qPrintable(init.out + init.err));
    QVERIFY(QFileInfo(file).size() > 0);

    // Each desk starts and waits at its first window; its data goes to the per-user folder.
    const QString dataFolder = m_dir.filePath(u"home/.local/share/Lendora"_s);
    for (const QString& desk : {u"Lendora"_s, u"Catalix"_s}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin + desk, {});
        QVERIFY2(p.waitForStarted(), qPrintable(desk));
        // A false result means the desk is still running after 15 s, which counts as a start. An
        // early end fails, with its exit code and output in the message.
        const bool ended = p.waitForFinished(15000);
        const QString said = QString::fromUtf8(p.readAll());
        QVERIFY2(!ended, qPrintable(desk + u" ended with "_s + QString::number(p.exitCode()) + u": "_s + said));
        p.kill();
        p.waitForFinished();
    }
    // The desks themselves created this file under HOME's .local/share, since init wrote only
    // home/library.dat.
    QVERIFY(QFileInfo(dataFolder + u"/db/bookdata.dat"_s).size() > 0);
    // Nothing was written beside the programs.
    QCOMPARE(filesUnder(m_root), before);
}

QTEST_GUILESS_MAIN(tst_Package)
#include "tst_package.moc"
