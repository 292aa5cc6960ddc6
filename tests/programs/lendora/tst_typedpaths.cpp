#include "core/noticerecorder.h"
#include "lending/readers/ui/readercamera.h"
#include "lending/reports/printsetupstore.h"
#include "lending/reports/ui/listoutput.h"
#include "lending/reports/ui/reportprompts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora;
using namespace Qt::StringLiterals;

namespace {

// Keeps the file name the save dialog would have been offered.
class ProposalPrompts final : public reports::ReportPrompts {
public:
    QString proposed;
    QString askExportFile(QWidget*, const QString& proposedName) override {
        proposed = proposedName;
        return {};
    }
};

// Whether `name`, taken as a file of `folder` the way a save dialog or a file call resolves a
// relative name, stays a file right inside it.
bool staysIn(const QString& folder, const QString& name) {
    const QFileInfo file(QDir(folder).filePath(name));
    return QDir::cleanPath(file.absolutePath()) == QDir::cleanPath(folder) && !file.fileName().isEmpty() &&
           file.fileName() != u".."_s && file.fileName() != u"."_s;
}

} // namespace

// Texts an operator types that end up in file names: a list's title (the query of 批量查询 is one)
// proposed as the export file, a reader number naming the photo. None of them leaves its folder.
class tst_TypedPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void exportProposalStaysInTheFolder_data() { hostileText(); }
    void exportProposalStaysInTheFolder();
    void readerPhotoStaysInImg_data() { hostileText(); }
    void readerPhotoStaysInImg();

private:
    static void hostileText();
};

void tst_TypedPaths::hostileText() {
    QTest::addColumn<QString>("text");
    QTest::newRow("parent") << u"../../etc/passwd"_s;
    QTest::newRow("windows parent") << u"..\\..\\Windows\\win.ini"_s;
    QTest::newRow("absolute") << u"/tmp/x"_s;
    QTest::newRow("drive") << u"C:\\x"_s;
    QTest::newRow("dots only") << u".."_s;
    QTest::newRow("dot") << u"."_s;
    QTest::newRow("control characters") << u"a\nb\tc\x01/d"_s;
    QTest::newRow("query text") << u"select * from 读者资料 where 读者编号 like '%/..%'"_s;
    QTest::newRow("home") << u"~/x"_s;
    QTest::newRow("wildcards") << u"*?<>|\""_s;
}

void tst_TypedPaths::exportProposalStaysInTheFolder() {
    QFETCH(QString, text);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    reports::PrintSetupStore setups(folder.filePath(u"print.dat"_s));
    shell::NoticeRecorder notices;
    ProposalPrompts prompts;
    reports::ListOutput output(prompts, setups, notices);
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(u"x"_s));
    QTableView view;
    view.setModel(&model);

    QVERIFY(!output.exportList(&view, text));
    QVERIFY2(!prompts.proposed.contains(u'/') && !prompts.proposed.contains(u'\\'), qPrintable(prompts.proposed));
    QVERIFY2(staysIn(folder.path(), prompts.proposed), qPrintable(prompts.proposed));
    QVERIFY(prompts.proposed.endsWith(u".xlsx"_s));
}

void tst_TypedPaths::readerPhotoStaysInImg() {
    QFETCH(QString, text);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("LENDORA_HOME", QFile::encodeName(home.path()));
    const QString photo = readers::ReaderCamera::photoPath(text);
    qunsetenv("LENDORA_HOME");
    QVERIFY2(staysIn(home.filePath(u"IMG"_s), QFileInfo(photo).fileName()), qPrintable(photo));
    QCOMPARE(QDir::cleanPath(QFileInfo(photo).absolutePath()), QDir::cleanPath(home.filePath(u"IMG"_s)));
}

QTEST_MAIN(tst_TypedPaths)
#include "tst_typedpaths.moc"
