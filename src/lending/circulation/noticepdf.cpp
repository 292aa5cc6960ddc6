#include "lending/circulation/noticepdf.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

namespace lendora::circulation {

void layOutNotices(QTextDocument& document, const QString& html) {
    QFont font = document.defaultFont();
    // Latin letters and figures from a Latin face: numbers such as "B1" drawn from the CJK face's
    // proportional forms lose their text in the PDF, and a copied or searched slip must keep them.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Sans Serif")});
    font.setPointSize(11);
    document.setDefaultFont(font);
    document.setHtml(html);
}

bool writeNoticesPdf(const QString& html, const QString& title, const QString& path, QString* error) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        *error = QStringLiteral("没有图形环境，不能输出PDF文件");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("不能写入文件%1").arg(path);
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Lendora"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        QTextDocument document;
        layOutNotices(document, html);
        document.print(&writer);
    }
    if (!file.commit()) {
        *error = QStringLiteral("不能写入文件%1").arg(path);
        return false;
    }
    return true;
}

} // namespace lendora::circulation
