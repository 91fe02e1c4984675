// The kit's entry called by name with an options object that is not the
// default one: each option reaches the workbook.
#include "runtime/core/registry.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/render/test_defs.h"
#include "runtime/xlskit/xlrd_test_support.h"
#include "xlsexport/n_dwr_service_parm.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(uf_save_dw_as_excel_parm, TheOptionsObjectGovernsTheWorkbook)
{
    QTemporaryDir dir;
    rt::DataStore ds;
    QString err;
    ASSERT_EQ(ds.create(QString::fromUtf8(rt::dw::testdefs::kGroupReport), &err), 1) << err.toStdString();
    for (auto [klass, name] : {std::pair{1, "甲"}, {2, "乙"}, {3, "丙"}}) {
        const long row = ds.insertRow(0);
        ds.setItem(row, "klass", klass);
        ds.setItem(row, "name", QString::fromUtf8(name));
    }
    n_dwr_service_parm parm;
    parm.ib_show_progress = false;
    parm.ib_group_pagebreak = true;
    parm.ib_group_pageheader = false;
    parm.ib_footer = false;
    parm.is_sheet_name = QStringLiteral("分班/名单");
    const QString path = dir.filePath(QStringLiteral("分班 名单.xls"));
    rt::Args args{QVariant::fromValue<QObject *>(&ds), path, QVariant::fromValue<QObject *>(&parm)};
    ASSERT_EQ(rt::callGlobal(QStringLiteral("uf_save_dw_as_excel_parm"), args).toInt(), 1);

    const QJsonObject book = rt::xls::test::readWithXlrd(path);
    ASSERT_FALSE(book.contains(QStringLiteral("error"))) << book.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject sheet = book.value(QStringLiteral("sheets")).toArray().at(0).toObject();
    EXPECT_EQ(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("分班_名单")) << "no slash in a sheet's name";
    // Title, then per class its header, the student and the trailer; the
    // summary; no footer.
    EXPECT_EQ(sheet.value(QStringLiteral("nrows")).toInt(), 11);
    EXPECT_EQ(sheet.value(QStringLiteral("breaks")).toArray(), (QJsonArray{4, 7}));
}
