#include "runtime/dw/data/rowvalues.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using rt::dw::RowValues;

namespace {

// Whether two values are the same: type, null flag and value.
bool same(const QVariant &a, const QVariant &b)
{
    return a.metaType() == b.metaType() && a.isValid() == b.isValid() && a.data_ptr().is_null == b.data_ptr().is_null
           && (a.data_ptr().is_null || a == b)
           && (a.typeId() != QMetaType::QString || a.toString().isNull() == b.toString().isNull());
}

std::string show(const QVariant &v)
{
    return (QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "none") + QLatin1Char(' ')
            + (v.data_ptr().is_null ? QStringLiteral("<null>") : v.toString()))
        .toStdString();
}

} // namespace

TEST(RowValues, CopiesShareUntilOneWrites)
{
    std::vector<QVariant> given{QStringLiteral("Ann"), qlonglong(7), QVariant()};
    RowValues a(std::move(given));
    EXPECT_TRUE(given.empty());
    ASSERT_EQ(a.size(), 3u);
    EXPECT_FALSE(a.isShared());

    RowValues b(a);
    RowValues c;
    c = b;
    EXPECT_TRUE(a.sharesWith(b));
    EXPECT_TRUE(a.sharesWith(c));
    EXPECT_EQ(b.address(), a.address());

    // a write takes storage of its own; the others keep theirs
    b.set(0, QStringLiteral("Bob"));
    EXPECT_FALSE(b.sharesWith(a));
    EXPECT_TRUE(c.sharesWith(a));
    EXPECT_EQ(a[0].toString(), QStringLiteral("Ann"));
    EXPECT_EQ(c[0].toString(), QStringLiteral("Ann"));
    EXPECT_EQ(b[0].toString(), QStringLiteral("Bob"));
    EXPECT_EQ(b[1].toLongLong(), 7);
    EXPECT_FALSE(b[2].isValid());

    // writing to storage nobody else holds keeps it
    const void *own = b.address();
    b.set(1, qlonglong(8));
    EXPECT_EQ(b.address(), own);

    // the last holder of shared storage may write it in place
    c = RowValues();
    EXPECT_FALSE(a.isShared());
    const void *held = a.address();
    a.set(1, qlonglong(9));
    EXPECT_EQ(a.address(), held);
    EXPECT_EQ(a[1].toLongLong(), 9);

    // replaced values leave the copies alone
    RowValues d(a);
    d = std::vector<QVariant>{QVariant(1.5)};
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].toString(), QStringLiteral("Ann"));

    RowValues none;
    EXPECT_TRUE(none.empty());
    RowValues list{QStringLiteral("x"), 2.0};
    EXPECT_EQ(list.size(), 2u);
}

// Every value comes back as it went in: its type, whether it is null (a
// typed null, no value at all, a null text apart from an empty one) and
// its value; also after the row's other values were written.
TEST(RowValues, GiveBackWhatTheyKeep)
{
    const QDateTime utc(QDate(2024, 9, 1), QTime(8, 30, 15, 250), QTimeZone::utc());
    const QDateTime local(QDate(1999, 12, 31), QTime(23, 59, 59));
    const std::vector<QVariant> kept{
        QStringLiteral("张三丰"),
        QString(),
        QString(QLatin1String("")),
        QVariant(QMetaType::fromType<QString>()),
        qlonglong(-9007199254740993LL),
        QVariant(QMetaType::fromType<qlonglong>()),
        3.25,
        -0.0,
        QVariant(QMetaType::fromType<double>()),
        QDate(2008, 2, 29),
        QDate(),
        QVariant(QMetaType::fromType<QDate>()),
        utc,
        local,
        QVariant(QMetaType::fromType<QDateTime>()),
        QTime(7, 5, 3, 9),
        QVariant(QMetaType::fromType<QTime>()),
        QVariant(),
        QVariant(int(5)),
        QVariant(true),
        QVariant(QByteArray("\xd5\xc5", 2)),
        QString(reinterpret_cast<const QChar *>(u"a\0b尾"), 4),
    };
    auto check = [&](const RowValues &r, const std::vector<QVariant> &want, const char *when) {
        ASSERT_EQ(r.size(), want.size()) << when;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_TRUE(same(r.at(i), want[i])) << when << ", value " << i << ": " << show(r.at(i)) << " for "
                                                << show(want[i]);
            EXPECT_EQ(r.isNull(i), want[i].data_ptr().is_null) << when << ", value " << i;
            EXPECT_EQ(r.isText(i), want[i].metaType() == QMetaType::fromType<QString>()) << when << ", value " << i;
            EXPECT_EQ(r.metaType(i), want[i].metaType()) << when << ", value " << i;
            if (r.isText(i)) {
                EXPECT_EQ(r.text(i), want[i].toString()) << when << ", value " << i;
            }
        }
    };
    std::vector<QVariant> given = kept;
    RowValues r(std::move(given));
    check(r, kept, "as made");
    const RowValues copy(r);
    check(RowValues(r.toVector()), kept, "made again from its copies");

    // every value written over by the next one's, longer and shorter
    // texts among them, then written back
    std::vector<QVariant> now = kept;
    for (size_t i = 0; i < kept.size(); ++i) {
        now[i] = kept[(i + 1) % kept.size()];
        r.set(i, now[i]);
        check(r, now, "written one by one");
    }
    std::vector<int> cols;
    std::vector<QVariant> back;
    for (size_t i = 0; i < kept.size(); ++i) {
        cols.push_back(int(i));
        back.push_back(kept[i]);
    }
    r.set(cols.data(), back.data(), cols.size());
    check(r, kept, "written back together");
    check(copy, kept, "the copy taken before the writes");

    // values added after the last, to shared storage and to its own
    RowValues grown(r);
    grown.append(kept.data(), 2);
    std::vector<QVariant> twice = kept;
    twice.insert(twice.end(), kept.begin(), kept.begin() + 2);
    check(grown, twice, "two added to shared storage");
    check(r, kept, "the storage added to by a copy");
    grown.append(kept.data() + 2, kept.size() - 2);
    twice.insert(twice.end(), kept.begin() + 2, kept.end());
    check(grown, twice, "the rest added to its own");
    RowValues added;
    added.append(kept.data(), kept.size());
    check(added, kept, "added to none");

    // a text grown and shrunk in place of others
    RowValues t{QStringLiteral("ab"), qlonglong(1), QStringLiteral("cd")};
    t.set(0, QStringLiteral("a much longer text than before, 中文也在"));
    t.set(2, QStringLiteral(""));
    t.set(1, QStringLiteral("x"));
    check(t, {QStringLiteral("a much longer text than before, 中文也在"), QStringLiteral("x"), QString(QLatin1String(""))},
          "texts grown and shrunk");
}

// Short texts written one after another into a row's null texts (a mark, a
// code written into a retrieved row): each lands where there is room, or
// the row moves to storage with room; the other values and a copy taken
// before stay as they were.
TEST(RowValues, TextsWrittenIntoARowKeepEveryOtherValue)
{
    for (size_t columns : {1u, 2u, 3u, 5u, 8u, 13u}) {
        std::vector<QVariant> want;
        for (size_t i = 0; i < columns; ++i) {
            want.emplace_back(qlonglong(i) * 1000003);
            want.emplace_back(QMetaType::fromType<QString>());
        }
        want.emplace_back(QStringLiteral("名"));
        std::vector<QVariant> given = want;
        RowValues r(std::move(given));
        const RowValues before(r);
        const std::vector<QVariant> first = want;
        for (size_t i = 0; i < columns; ++i) {
            const QVariant text(QString(int(i % 4) + 1, QChar(u'甲' + int(i))));
            want[2 * i + 1] = text;
            r.set(2 * i + 1, text);
            for (size_t k = 0; k < want.size(); ++k)
                ASSERT_TRUE(same(r.at(k), want[k])) << columns << " columns, after text " << i << ", value " << k << ": "
                                                    << show(r.at(k));
        }
        for (size_t k = 0; k < first.size(); ++k)
            EXPECT_TRUE(same(before.at(k), first[k])) << columns << " columns, the copy's value " << k;
    }
}

// Values copied out of a row as numbered pairs (how a row's first change
// keeps the retrieved values): each kind as it was, onto no storage, onto
// storage of its own and onto storage a copy shares, which keeps its own.
TEST(RowValues, NumberedCopiesOfAnotherRowsValuesKeepEveryKind)
{
    const std::vector<QVariant> row{
        QStringLiteral("张三丰"),
        QString(),
        QString(QLatin1String("")),
        QVariant(QMetaType::fromType<QString>()),
        qlonglong(-9007199254740993LL),
        QVariant(QMetaType::fromType<qlonglong>()),
        3.25,
        QVariant(QMetaType::fromType<double>()),
        QDate(2008, 2, 29),
        QDateTime(QDate(2024, 9, 1), QTime(8, 30, 15, 250), QTimeZone::utc()),
        QVariant(QMetaType::fromType<QDateTime>()),
        QTime(7, 5, 3, 9),
        QVariant(),
        QVariant(int(5)),
        QVariant(QByteArray("\xd5\xc5", 2)),
        QString(reinterpret_cast<const QChar *>(u"a\0b尾"), 4),
    };
    std::vector<QVariant> given = row;
    const RowValues from(std::move(given));
    // the columns in an order of their own, a part at a time
    std::vector<int> cols(row.size());
    for (size_t c = 0; c < row.size(); ++c)
        cols[c] = int((c * 7) % row.size());
    const std::vector<std::pair<size_t, size_t>> parts{{0, 1}, {1, 4}, {4, 4}, {4, 16}};
    RowValues kept;
    for (const auto &[first, last] : parts) {
        const RowValues shared(kept);
        kept.appendNumbered(cols.data() + first, from, last - first);
        ASSERT_EQ(kept.size(), 2 * last);
        if (first > 0 && first < last) {
            EXPECT_EQ(shared.size(), 2 * first) << "the copy sharing the storage before";
            EXPECT_FALSE(kept.sharesWith(shared));
        }
        for (size_t k = 0; k < last; ++k) {
            EXPECT_EQ(kept.at(2 * k), QVariant(qlonglong(cols[k]))) << "number " << k;
            EXPECT_TRUE(same(kept.at(2 * k + 1), row[size_t(cols[k])]))
                << "value of column " << cols[k] << ": " << show(kept.at(2 * k + 1)) << " for " << show(row[size_t(cols[k])]);
        }
    }
    // the row copied from is as it was
    for (size_t c = 0; c < row.size(); ++c)
        EXPECT_TRUE(same(from.at(c), row[c])) << "column " << c;
}
