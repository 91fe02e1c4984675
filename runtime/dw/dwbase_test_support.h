#pragma once
// Shared by the tests of a DataWindow's data side without a database: an
// external-source list of students with its definition, rows loaded from
// text, and the codes a buffer holds.
#include "runtime/dw/datastore.h"

#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/dw/saveas/saveas.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/testing/sys_hooks.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <functional>

using rt::DataStore;
using rt::DWBuffer;
using rt::DWItemStatus;

namespace dwtest {

// An external-source list: code (key), name, sex (initial 1), score
// (decimal, hidden on the layout), born; password has no column object.
inline const char *const kStudents = R"(release 8;
datawindow(units=0 processing=1 )
header(height=72 )
detail(height=76 )
table(column=(type=char(10) update=yes updatewhereclause=yes key=yes name=code dbname="t.code" )
 column=(type=char(8) update=yes updatewhereclause=yes name=name dbname="t.name" )
 column=(type=long update=yes updatewhereclause=yes name=sex dbname="t.sex" initial="1" )
 column=(type=decimal(2) update=yes updatewhereclause=yes name=score dbname="t.score" )
 column=(type=date update=yes updatewhereclause=yes name=born dbname="t.born" )
 column=(type=char(20) update=yes updatewhereclause=yes name=password dbname="t.password" )
 update="t" )
text(band=header text="代码" name=code_t x="5" y="4" height="64" width="200" )
text(band=header text="姓名" name=name_t x="210" y="4" height="64" width="200" )
column(band=detail id=1 name=code x="5" y="4" height="64" width="200" )
column(band=detail id=2 name=name x="210" y="4" height="64" width="200" )
column(band=detail id=3 name=sex x="415" y="4" height="64" width="100" )
column(band=detail id=4 name=score x="520" y="4" height="64" width="100" visible="0" )
column(band=detail id=5 name=born x="625" y="4" height="64" width="200" )
)";

struct Store {
    DataStore ds;
    Store()
    {
        QString err;
        EXPECT_EQ(ds.create(QString::fromUtf8(kStudents), &err), 1) << err.toStdString();
    }
    // Rows from text, then made "retrieved" (NotModified).
    void load(const QString &tsv)
    {
        ASSERT_GT(ds.importString(tsv), 0) << rt::lastImportError().text.toStdString();
        ds.resetUpdate();
    }
    // The codes of the primary rows, joined.
    QString codes(DWBuffer b = DWBuffer::Primary)
    {
        QString s;
        const long n = b == DWBuffer::Primary ? ds.rowCount() : b == DWBuffer::Filter ? ds.filteredCount() : ds.deletedCount();
        for (long r = 1; r <= n; ++r)
            s += ds.getItemString(r, "code", b);
        return s;
    }
};

inline QString letters(const QString &codes)
{
    QString tsv;
    for (QChar c : codes)
        tsv += QString(c) + QStringLiteral("\tn") + c + QStringLiteral("\t1\t1\t\n");
    return tsv;
}

} // namespace dwtest
