#pragma once
// Two workstations meeting on the students, as the meeting tests stage
// them: the ten students with scores, a model of what the table should
// hold (each row every column), the table read back whole, what the list
// is told, and this workstation's kinds of pending work.
#include "students/two_workstations_test_support.h"

#include "runtime/sql/pgproxy_test_support.h"
#include "runtime/sql/statementtimeout.h"

#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>
#include <vector>

namespace students::test {

// A student as the table should hold it: every column that is not NULL
// (its number is its place), and under "@" the name it was first known by.
using ModelRow = QMap<QString, QString>;
using Model = std::vector<ModelRow>;

inline QString number(double d) { return QString::number(d, 'f', 2); }

// A value as the dump and the model write it: numbers with two places.
inline QString normalised(const QVariant &v)
{
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? number(d) : v.toString();
}

inline QString text(const ModelRow &s, long bh)
{
    QStringList l{QStringLiteral("bh=") + number(double(bh))};
    for (auto it = s.constBegin(); it != s.constEnd(); ++it)
        if (it.key() != QLatin1String("@"))
            l << it.key() + u'=' + normalised(it.value());
    l.sort();
    return l.join(u',');
}

inline long indexOf(const Model &m, const QString &name)
{
    for (size_t i = 0; i < m.size(); ++i)
        if (m[i].value(QStringLiteral("@")) == name)
            return long(i);
    ADD_FAILURE() << "no student " << name.toStdString();
    return 0;
}

// A score typed: the total is the sum of the scores.
inline void score(Model &m, const QString &name, const QString &col, double v)
{
    ModelRow &s = m[size_t(indexOf(m, name))];
    s[col] = number(v);
    double sum = 0;
    for (int i = 1; i <= 5; ++i)
        sum += s.value(QStringLiteral("cj%1").arg(i), QStringLiteral("0")).toDouble();
    s[QStringLiteral("zcj")] = number(sum);
}

class Meetings;

struct Work {
    const char *what;
    std::function<void(Meetings *, uo_varn_xsxx *)> onList;
    std::function<void(const Meetings *, Model &)> onModel;
    const char *added;   // the student it adds, or none
};

class Meetings : public TwoWorkstations {
protected:
    // The ten students with two scores, their totals and two values the
    // list never shows (or the values `set` gives them).
    void scores(const QString &set = QStringLiteral("cj1 = 60 + bh, cj5 = bh, zcj = 60 + 2 * bh, chr1 = '备' || bh, num1 = 1000 + bh, tj2 = NULL"))
    {
        students();
        ASSERT_NE(rt::sql::execute(tr(), QStringLiteral("UPDATE fb_xsxx SET ") + set), -1) << tr().SQLErrText.toStdString();
        ASSERT_EQ(tr().commit(), 0);
    }
    Model initial() const
    {
        Model m;
        for (int i = 1; i <= 10; ++i)
            m.push_back({{QStringLiteral("ksh"), QString::number(100 + i)},
                         {QStringLiteral("name"), QStringLiteral("学生%1").arg(i)},
                         {QStringLiteral("@"), QStringLiteral("学生%1").arg(i)},
                         {QStringLiteral("sex"), QStringLiteral("1")},
                         {QStringLiteral("cj1"), number(60 + i)},
                         {QStringLiteral("cj5"), number(i)},
                         {QStringLiteral("zcj"), number(60 + 2 * i)},
                         {QStringLiteral("chr1"), QStringLiteral("备%1").arg(i)},
                         {QStringLiteral("num1"), QString::number(1000 + i)}});
        return m;
    }
    // A student the list adds: the definition's sex, and on PostgreSQL the
    // column the server fills by its default.
    ModelRow fresh(const QString &name, const QVariant &ksh = {}) const
    {
        ModelRow s{{QStringLiteral("name"), name}, {QStringLiteral("@"), name}, {QStringLiteral("sex"), QStringLiteral("1")}};
        if (!ksh.isNull())
            s[QStringLiteral("ksh")] = ksh.toString();
        if (isPg())
            s[QStringLiteral("tj2")] = QStringLiteral("7");
        return s;
    }
    // Every row of the table, every column that is not NULL.
    QStringList dump()
    {
        return readBack(QStringLiteral("SELECT * FROM fb_xsxx ORDER BY bh"), [](const QSqlQuery &q) {
            const QSqlRecord r = q.record();
            QStringList l;
            for (int c = 0; c < r.count(); ++c)
                if (!q.value(c).isNull())
                    l << r.fieldName(c).toLower() + u'=' + normalised(q.value(c));
            l.sort();
            return l.join(u',');
        });
    }
    static QStringList expected(const Model &m)
    {
        QStringList rows;
        for (size_t i = 0; i < m.size(); ++i)
            rows << text(m[i], long(i + 1));
        return rows;
    }
    // Every stored total is the sum of its scores.
    QString wrongTotals()
    {
        return client(QStringLiteral("SELECT count(*) FROM fb_xsxx WHERE zcj IS NOT NULL AND "
                                     "zcj <> coalesce(cj1, 0) + coalesce(cj2, 0) + coalesce(cj3, 0) + coalesce(cj4, 0) + coalesce(cj5, 0)"));
    }
    // Saves list `l` on `t` with the COMMIT's answer swallowed by `link` and
    // the server out of reach while it is asked: stored, not known so.
    static void saveAnswerLost(uo_varn_xsxx *l, rt::Transaction &t, rt::test::PgProxy &link)
    {
        link.atCommit(rt::test::PgProxy::AtCommit::AnswerSwallowed);
        link.refuse(true);
        rt::test::clearMessageBoxes();
        EXPECT_EQ(save(l), -1);
        link.refuse(false);
        ASSERT_EQ(t.failure(), rt::Transaction::Failure::NotKnown) << said().join(u'/').toStdString();
    }
    // The table holds the model, every column of every row, each total the
    // sum of its scores, and list `l` has nothing left to save.
    void expectStored(const Model &m, uo_varn_xsxx *l)
    {
        EXPECT_EQ(wrongTotals(), QStringLiteral("0"));
        EXPECT_EQ(dump(), expected(m));
        EXPECT_EQ(l->dw_1->modifiedCount() + l->dw_1->deletedCount(), 0);
    }
    // A score typed into a cell, as the grid tells the list while it is typed.
    static void type(uo_varn_xsxx *l, const QString &name, const QString &col, double v)
    {
        const long row = shownAt(l, name);
        ASSERT_GT(row, 0) << name.toStdString();
        l->dw_1->scrollToRow(row);
        l->dw_1->setItem(row, col, v);
        l->dw_1_editchanged(col, QString::number(v));
    }
    static void rename(uo_varn_xsxx *l, const QString &name, const QString &to)
    {
        const long row = shownAt(l, name);
        ASSERT_GT(row, 0) << name.toStdString();
        l->dw_1->setItem(row, "name", to);
    }
    static void insertBefore(uo_varn_xsxx *l, const QString &name, const QString &added)
    {
        const long row = shownAt(l, name);
        ASSERT_GT(row, 0) << name.toStdString();
        l->dw_1->scrollToRow(row);
        l->triggerEvent(QStringLiteral("ue_insert"));
        l->dw_1->setItem(row, "name", added);
    }
    static void remove(uo_varn_xsxx *l, const QString &name)
    {
        const long row = shownAt(l, name);
        ASSERT_GT(row, 0) << name.toStdString();
        l->dw_1->deleteRow(row);
    }
    // Saves until the list says it is saved (three times at most); what it
    // said, every time.
    static QStringList saveUntilSaved(uo_varn_xsxx *l)
    {
        QStringList told;
        for (int i = 0; i < 3; ++i) {
            rt::test::clearMessageBoxes();
            const int rc = save(l);
            told << said();
            if (rc == 1)
                break;
        }
        return told;
    }
    // This workstation's kinds of pending work, each on the list and on
    // the model.
    static std::vector<Work> ownWorks()
    {
        const QString s2 = QStringLiteral("学生2");
        return {
            {"a typed score", [s2](Meetings *, uo_varn_xsxx *l) { type(l, s2, QStringLiteral("cj1"), 95); },
             [s2](const Meetings *, Model &m) { score(m, s2, QStringLiteral("cj1"), 95); }, nullptr},
            {"an insert in the middle", [](Meetings *, uo_varn_xsxx *l) { insertBefore(l, QStringLiteral("学生3"), QStringLiteral("甲新")); },
             [](const Meetings *t, Model &m) { m.insert(m.begin() + indexOf(m, QStringLiteral("学生3")), t->fresh(QStringLiteral("甲新"))); }, "甲新"},
            {"a delete", [](Meetings *, uo_varn_xsxx *l) { remove(l, QStringLiteral("学生4")); },
             [](const Meetings *, Model &m) { m.erase(m.begin() + indexOf(m, QStringLiteral("学生4"))); }, nullptr},
            {"an add", [](Meetings *, uo_varn_xsxx *l) { add(l, QStringLiteral("甲加")); },
             [](const Meetings *t, Model &m) { m.push_back(t->fresh(QStringLiteral("甲加"), 111)); }, "甲加"},
            {"a rename", [s2](Meetings *, uo_varn_xsxx *l) { rename(l, s2, QStringLiteral("甲改2")); },
             [s2](const Meetings *, Model &m) { m[size_t(indexOf(m, s2))][QStringLiteral("name")] = QStringLiteral("甲改2"); }, nullptr},
        };
    }
};

} // namespace students::test
