#include "runtime/dw/data/rowvalues.h"

#include <gtest/gtest.h>

using rt::dw::RowValues;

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
    EXPECT_EQ(b.data(), a.data());

    // a write takes storage of its own; the others keep theirs
    b.mutableAt(0) = QStringLiteral("Bob");
    EXPECT_FALSE(b.sharesWith(a));
    EXPECT_TRUE(c.sharesWith(a));
    EXPECT_EQ(a[0].toString(), QStringLiteral("Ann"));
    EXPECT_EQ(c[0].toString(), QStringLiteral("Ann"));
    EXPECT_EQ(b[0].toString(), QStringLiteral("Bob"));
    EXPECT_EQ(b[1].toLongLong(), 7);
    EXPECT_FALSE(b[2].isValid());

    // writing to storage nobody else holds keeps it
    const QVariant *own = b.data();
    b.mutableData()[1] = qlonglong(8);
    EXPECT_EQ(b.data(), own);

    // the last holder of shared storage may write it in place
    c = RowValues();
    EXPECT_FALSE(a.isShared());
    const QVariant *held = a.data();
    a.mutableAt(1) = qlonglong(9);
    EXPECT_EQ(a.data(), held);
    EXPECT_EQ(a[1].toLongLong(), 9);

    // replaced values leave the copies alone
    RowValues d(a);
    d = std::vector<QVariant>{QVariant(1.5)};
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].toString(), QStringLiteral("Ann"));

    RowValues none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
    RowValues list{QStringLiteral("x"), 2.0};
    EXPECT_EQ(list.size(), 2u);
}
