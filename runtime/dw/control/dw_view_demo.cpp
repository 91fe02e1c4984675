// The DataWindow view on its own: a window with the student list grid and a
// few hundred students, for looking at what the renderer paints (under Xvfb
// with VARN_SCREENSHOT set, the window is grabbed into that PNG).
//
//   dw_view_demo [preview]
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("VARN_SOURCE_DIR"))
        qputenv("VARN_SOURCE_DIR",
                QFileInfo(QString::fromUtf8(__FILE__)).dir().absoluteFilePath(QStringLiteral("../../..")).toUtf8());
    QApplication app(argc, argv);
    const bool preview = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("preview");

    rt::Window w;
    w.setTitle(QStringLiteral("学生名单"));
    w.resize(4400, 2600);
    auto *dw = new rt::DataWindowControl(&w);
    dw->setInstanceName(QStringLiteral("dw_1"));
    dw->place(20, 20, 4300, 2440);
    dw->setDataObject(QStringLiteral("dw_varn_xsxx"));
    const char *const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
    const char *const given[] = {"伟", "芳", "娜", "敏", "静", "磊", "洋", "艳", "勇", "军", "杰", "娟"};
    QString rows;
    for (int i = 1; i <= 300; ++i) {
        const QString name = QString::fromUtf8(surnames[i % 10]) + QString::fromUtf8(given[i % 12])
                             + QString::fromUtf8(given[(i * 7) % 12]);
        QStringList f{QString::number(20240000 + i), name, QString::number(i % 2), QString::number(380 + (i * 37) % 150)};
        for (int k : {13, 17, 11, 19, 23})
            f << QString::number(50 + (i * k) % 50);
        rows += f.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    if (dw->importString(rows) < 0)
        qWarning("import: %s", qPrintable(rt::lastImportError().text));
    dw->selectRow(3, true);
    dw->scrollToRow(1);
    if (preview)
        dw->modify(QStringLiteral("DataWindow.Print.Preview=Yes DataWindow.Print.Preview.Rulers=Yes"));
    rt::open(&w);
    dw->setFocus();
    return app.exec();
}
