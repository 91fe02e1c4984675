// The run-time grid of the import window.
#include "viewtools/gf_createdw.h"

#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/dw/dwbase.h"

#include <QObject>
#include <QVariant>

namespace {

// Builds the source text of a grid with a chosen number of text columns and hands it to a
// DataWindow control. Control enters through gf_createdw, directly or by name through the function
// registered here. It checks the control and the count, has gf_createdw_syntax assemble the text,
// and passes that to the control's create call, whose error text becomes the answer. The syntax
// builder keeps no state, so equal counts give equal text. The registration runs while this
// constant is initialised, before any lookup by name can find it; nothing reads the constant
// itself.
[[maybe_unused]] const bool registered = [] {
    rt::registerGlobalFunction(QStringLiteral("gf_createdw"), [](rt::Args &a) -> QVariant {
        // The cast yields null for an object that is not a DWBase, so a wrong argument ends in the
        // same null-object error as a missing one.
        auto *dw = qobject_cast<rt::DWBase *>(a.value(0).value<QObject *>());
        const QVariant cols = a.value(1);
        return gf_createdw(dw, cols.isNull() ? 0 : cols.toInt());
    });
    return true;
}();

// The loop counter of the grid is a 16-bit integer.
constexpr int kMaxColumns = 32766;

// Inserts v as it stands, without escaping, so v must not contain a double quote, which would end
// the value early. The callers here pass fixed texts and numbers.
QString quoted(const QString &v)
{
    return QLatin1Char('"') + v + QLatin1Char('"');
}

} // namespace

// Fills three strings in one loop, for table columns, header texts and detail columns, because the
// source lists each kind as its own block. It does no range check: a count of 0 would give an
// empty table, and gf_createdw refuses such counts before calling. The spacing is part of the
// result, as the tests compare the text exactly.
QString gf_createdw_syntax(int cols)
{
    QString sql_dw_general;
    sql_dw_general += QStringLiteral("release 8;");
    sql_dw_general += QStringLiteral("datawindow(units=0 timer_interval=0 color=16777215 processing=1 print.documentname=")
        + quoted(QString());
    sql_dw_general += QStringLiteral(
        " print.orientation = 0 print.margin.left = 110 print.margin.right = 110 print.margin.top = 96 "
        "print.margin.bottom = 96 print.paper.source = 0 print.paper.size = 0 print.prompt=no print.buttons=no "
        "print.preview.buttons=no grid.lines=1 selected.mouse=no)");
    sql_dw_general += QStringLiteral("header(height=72 color=") + quoted(QStringLiteral("536870912")) + QStringLiteral(" )");
    sql_dw_general += QStringLiteral("summary(height=0 color=") + quoted(QStringLiteral("536870912")) + QStringLiteral(" )");
    sql_dw_general += QStringLiteral("footer(height=0 color=") + quoted(QStringLiteral("536870912")) + QStringLiteral(" )");
    sql_dw_general += QStringLiteral("detail(height=76 color=") + quoted(QStringLiteral("536870912")) + QStringLiteral(" ) ");

    QString sql_dw_columns_type = QStringLiteral("table(");
    QString sql_dw_headers_conf;
    QString sql_dw_columns_conf;
    for (int ii = 1; ii <= cols; ++ii) {
        const QString n = QString::number(ii);
        // Columns step by 288 from a left edge of 5, so columns 1, 2 and 3 start at 5, 293 and
        // 581. The header text and the detail column share this x, which keeps them lined up.
        const QString x = QString::number(5L + 288L * long(ii - 1));

        sql_dw_columns_type += QStringLiteral("column=(type=char(255) updatewhereclause=no name=c") + n;
        sql_dw_columns_type += QStringLiteral(" dbname=") + quoted(QStringLiteral("c") + n);
        sql_dw_columns_type += QStringLiteral(" ) ");

        sql_dw_headers_conf += QStringLiteral("text(band=header alignment=") + quoted(QStringLiteral("2"));
        sql_dw_headers_conf += QStringLiteral(" text=") + quoted(QStringLiteral("C") + n);
        // No space separates this from the closing quote of the text before it; the expected texts
        // in the tests have the same run.
        sql_dw_headers_conf += QStringLiteral("border=") + quoted(QStringLiteral("6"));
        sql_dw_headers_conf += QStringLiteral(" color=") + quoted(QStringLiteral("16711680"));
        sql_dw_headers_conf += QStringLiteral(" x=") + quoted(x);
        sql_dw_headers_conf += QStringLiteral(" y=") + quoted(QStringLiteral("4"));
        sql_dw_headers_conf += QStringLiteral(" height=") + quoted(QStringLiteral("64"));
        sql_dw_headers_conf += QStringLiteral(" width=") + quoted(QStringLiteral("320"));
        sql_dw_headers_conf += QStringLiteral("  name=c") + n;
        sql_dw_headers_conf += QStringLiteral("_t  font.face=") + quoted(QStringLiteral("宋体"));
        sql_dw_headers_conf += QStringLiteral(" font.height=") + quoted(QStringLiteral("-9"));
        sql_dw_headers_conf += QStringLiteral(" font.weight=") + quoted(QStringLiteral("400"));
        sql_dw_headers_conf += QStringLiteral("  font.family=") + quoted(QStringLiteral("2"));
        sql_dw_headers_conf += QStringLiteral(" font.pitch=") + quoted(QStringLiteral("2"));
        sql_dw_headers_conf += QStringLiteral(" font.charset=") + quoted(QStringLiteral("0"));
        sql_dw_headers_conf += QStringLiteral(" background.mode=") + quoted(QStringLiteral("2"));
        sql_dw_headers_conf += QStringLiteral(" background.color=") + quoted(QStringLiteral("12632256"));
        sql_dw_headers_conf += QStringLiteral(" ) ");

        // The id is the position of the column in the table block, so both must be written in the
        // same ascending order.
        sql_dw_columns_conf += QStringLiteral("column(band=detail id=") + n;
        sql_dw_columns_conf += QStringLiteral(" alignment=") + quoted(QStringLiteral("1"));
        // The tab position is the column number with the 0 of the next piece appended: column 3
        // gives 30, column 12 gives 120.
        sql_dw_columns_conf += QStringLiteral(" tabsequence=") + n;
        sql_dw_columns_conf += QStringLiteral("0 border=") + quoted(QStringLiteral("2"));
        sql_dw_columns_conf += QStringLiteral(" color=") + quoted(QStringLiteral("0"));
        sql_dw_columns_conf += QStringLiteral(" x=") + quoted(x);
        sql_dw_columns_conf += QStringLiteral(" y=") + quoted(QStringLiteral("4"));
        sql_dw_columns_conf += QStringLiteral(" height=") + quoted(QStringLiteral("68"));
        sql_dw_columns_conf += QStringLiteral(" width=") + quoted(QStringLiteral("320"));
        sql_dw_columns_conf += QStringLiteral(" format=") + quoted(QStringLiteral("[general]"));
        sql_dw_columns_conf += QStringLiteral("  name=c") + n;
        sql_dw_columns_conf += QStringLiteral(
                                   " edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes "
                                   "edit.AutoVScroll=yes edit.imemode=0 font.face=")
            + quoted(QStringLiteral("宋体"));
        sql_dw_columns_conf += QStringLiteral(" font.height=") + quoted(QStringLiteral("-9"));
        sql_dw_columns_conf += QStringLiteral(" font.weight=") + quoted(QStringLiteral("400"));
        sql_dw_columns_conf += QStringLiteral("  font.family=") + quoted(QStringLiteral("2"));
        sql_dw_columns_conf += QStringLiteral(" font.pitch=") + quoted(QStringLiteral("2"));
        sql_dw_columns_conf += QStringLiteral(" font.charset=") + quoted(QStringLiteral("0"));
        sql_dw_columns_conf += QStringLiteral(" background.mode=") + quoted(QStringLiteral("1"));
        sql_dw_columns_conf += QStringLiteral(" background.color=") + quoted(QStringLiteral("536870912"));
        sql_dw_columns_conf += QStringLiteral(" )");
    }
    // Closes the parenthesis opened by "table(" once the last column is in.
    sql_dw_columns_type += QStringLiteral(" ) ");

    // Added after the loop, so it appears once, behind the last detail column.
    sql_dw_columns_conf += QStringLiteral("htmltable(border=") + quoted(QStringLiteral("1"));
    sql_dw_columns_conf += QStringLiteral(" cellpadding=") + quoted(QStringLiteral("0"));
    sql_dw_columns_conf += QStringLiteral(" cellspacing=") + quoted(QStringLiteral("0"));
    sql_dw_columns_conf += QStringLiteral(" generatecss=") + quoted(QStringLiteral("no"));
    sql_dw_columns_conf += QStringLiteral(" nowrap=") + quoted(QStringLiteral("yes"));
    sql_dw_columns_conf += QStringLiteral(") ");

    return sql_dw_general + sql_dw_columns_type + sql_dw_headers_conf + sql_dw_columns_conf;
}

QString gf_createdw(rt::DWBase *dw, int cols)
{
    // Tested before the count, so a missing control is reported as such even when the count is out
    // of range too.
    if (!dw)
        rt::throwNullObject(QStringLiteral("dw"));

    QString ls_errors;
    // A grid needs at least one column; the control keeps what it held.
    if (cols < 1 || cols > kMaxColumns) {
        ls_errors = QStringLiteral("列数无效：%1，应在 1 到 %2 之间。").arg(cols).arg(kMaxColumns);
        return ls_errors;
    }

    // The outcome is taken from the error text, not from a return value; ls_errors is still empty
    // when the call starts.
    dw->create(gf_createdw_syntax(cols), &ls_errors);
    return ls_errors;
}
