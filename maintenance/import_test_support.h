// What the import window's tests share: the students they start from, a
// dBASE file made in memory, and the window on its target list.
#pragma once

#include "maintenance/w_import.h"

#include "listframe/m_public_menu.h"
#include "maintenance/maintenance_test_support.h"
#include "runtime/core/message.h"
#include "runtime/core/strings.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sql/embedded.h"
#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/program_run_test_support.h"
#include "runtime/sql/statementtimeout.h"
#include "runtime/testing/class_list_files.h"
#include "runtime/testing/sql_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/ui/driver.h"
#include "runtime/ui/units.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <deque>

namespace maintenancetest::import {


using maintenancetest::WindowTest;
using Engine = rt::Transaction::Engine;

inline const QString kSuccess = QStringLiteral("恭喜：数据导入成功!!!");
inline const QStringList kStudents = {QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, zcj) VALUES (1, '张三', 1, 300)"),
                               QStringLiteral("INSERT INTO fb_xsxx (bh, name, sex, zcj) VALUES (2, '李四', 0, 200)")};

// A dBASE III file of the fields BH (N 6), NAME (C 20), SEX (N 1).
inline QByteArray dbaseFile(const QList<QStringList> &records)
{
    struct Field {
        const char *name;
        char type;
        int width;
    };
    const Field fields[] = {{"BH", 'N', 6}, {"NAME", 'C', 20}, {"SEX", 'N', 1}};
    const int recordSize = 1 + 6 + 20 + 1;
    const int headerSize = 32 + 32 * 3 + 1;
    QByteArray out(32, '\0');
    out[0] = 0x03;
    out[1] = char(126);
    out[2] = 1;
    out[3] = 1;
    out[4] = char(records.size());
    out[8] = char(headerSize & 0xff);
    out[9] = char(headerSize >> 8);
    out[10] = char(recordSize);
    out[29] = 0x4D;   // code page 936
    for (const Field &f : fields) {
        QByteArray d(32, '\0');
        for (int i = 0; f.name[i]; ++i)
            d[i] = f.name[i];
        d[11] = f.type;
        d[16] = char(f.width);
        out += d;
    }
    out += char(0x0D);
    for (const QStringList &rec : records) {
        out += ' ';
        for (int i = 0; i < 3; ++i) {
            QByteArray v = rt::toAnsi(rec.value(i));
            const QByteArray pad(fields[i].width - v.size(), ' ');
            out += fields[i].type == 'N' ? pad + v : v + pad;
        }
    }
    out += char(0x1A);
    return out;
}

class ImportTest : public WindowTest {
protected:
    // The list the import goes into: the student list of the register.
    void openList(const QString &dataObject = QStringLiteral("dw_varn_brow"))
    {
        host = new sessiontest::w_test_dialog;
        list = rt::create<rt::DataWindowControl>(host, QStringLiteral("dw_1"));
        ASSERT_EQ(list->setDataObject(dataObject), 1);
        list->setTransObject(&sqlca);
        list->retrieve();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        delete host;
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }
    QString writeText(const QString &name, const QStringList &lines)
    {
        return write(name, rt::toAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // Opens the import of a file into the list, lets `act` work in the
    // window, closes it when `act` left it open; answers the window's answer.
    QString import(const QString &path, const std::function<void(w_import *)> &act, rt::Object *target = nullptr)
    {
        gs_parm = path;
        stillOpen = false;
        rt::test::onOpen(QStringLiteral("w_import"), [&](rt::Window *w) {
            auto *win = qobject_cast<w_import *>(w);
            ASSERT_NE(win, nullptr);
            act(win);
            stillOpen = win->isOpen();
            if (stillOpen)
                rt::closeWindow(win);
        });
        rt::openWithParm(QStringLiteral("w_import"), target ? target : list);
        rt::test::clearOnOpen(QStringLiteral("w_import"));
        return rt::message().StringParm;
    }
    // Where an object of the mapping list is, in its units: a row's cell
    // (row >= 1) or the header object.
    static QPoint at(rt::DataWindowControl *dw, const QString &object, long row)
    {
        const int x = dw->describe(object + QStringLiteral(".x")).toInt() + 24;
        const int header = dw->describe(QStringLiteral("DataWindow.Header.Height")).toInt();
        if (row < 1)
            return QPoint(x, header / 2);
        const int detail = dw->describe(QStringLiteral("DataWindow.Detail.Height")).toInt();
        return QPoint(x, header + int(row - 1) * detail + detail / 2);
    }
    // Clicks a cell of the preview, as a person does before typing into it.
    static void clickCell(w_import *w, const QString &column, long row)
    {
        const QRect cell = w->dw_1->objectPixelRect(column, row);
        ASSERT_FALSE(cell.isEmpty());
        rt::test::clickAt(w->dw_1->control(), QPoint(rt::pixelsToUnitsX(cell.center().x()), rt::pixelsToUnitsY(cell.center().y())));
    }
    // Leaves exactly these rows of the mapping list ticked, as a person does
    // it: the header clears all (row 1 is ticked at opening), then clicks.
    static void keepOnly(w_import *w, const QList<long> &rows)
    {
        ASSERT_EQ(w->dw_2->getItemString(1, QStringLiteral("checked")), QStringLiteral("T"));
        rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("checked_t"), 0));
        for (long r : rows)
            rt::test::clickAt(w->dw_2->control(), at(w->dw_2, QStringLiteral("checked"), r));
    }
    static QString headers(w_import *w, int n)
    {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l << w->dw_1->describe(QStringLiteral("c%1_t.Text").arg(i));
        return l.join(QLatin1Char(' '));
    }
    static QString listColumn(w_import *w, const char *column)
    {
        QStringList l;
        for (long r = 1; r <= w->dw_2->rowCount(); ++r)
            l << w->dw_2->getItemString(r, QString::fromLatin1(column));
        return l.join(QLatin1Char(' '));
    }
    QString students() const { return query(QStringLiteral("SELECT bh, name, sex, zcj FROM fb_xsxx ORDER BY bh")); }

    // The table holds kStudents again, no message is kept, and the
    // overwrite questions to come are answered from `answers`.
    void startOver(const QStringList &answers)
    {
        ASSERT_NE(rt::sql::execute(sqlca, QStringLiteral("DELETE FROM fb_xsxx")), -1);
        for (const QString &s : kStudents)
            ASSERT_NE(rt::sql::execute(sqlca, s), -1);
        ASSERT_EQ(sqlca.commit(), 0);
        rt::test::clearMessageBoxes();
        answerQuestions(answers);
    }

    // Answers the overwrite questions from a queue; an empty answer closes
    // the dialog without one.
    void answerQuestions(const QStringList &answers)
    {
        queue.assign(answers.begin(), answers.end());
        questions.clear();
        rt::test::onOpen(QStringLiteral("w_confirm"), [this](rt::Window *w) {
            questions << rt::test::opens().back().stringParm;
            const QString a = queue.empty() ? QStringLiteral("cancel") : queue.front();
            if (!queue.empty())
                queue.pop_front();
            if (a.isEmpty())
                rt::closeWindow(w);
            else
                rt::closeWithReturn(w, a);
        });
    }

    QTemporaryDir dir;
    sessiontest::w_test_dialog *host = nullptr;
    rt::DataWindowControl *list = nullptr;
    bool stillOpen = false;
    std::deque<QString> queue;
    QStringList questions;
};

// The import into the student list on the engine the test is given: the
// table holds kStudents (skipped when there is no PostgreSQL server).
class ImportOnEngine : public ImportTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        if (!prepare(GetParam(), kStudents))
            GTEST_SKIP() << "no PostgreSQL server for the tests (.ci/run starts one)";
        ASSERT_TRUE(dir.isValid());
        openList();
    }
};

inline std::string engineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

} // namespace maintenancetest::import
