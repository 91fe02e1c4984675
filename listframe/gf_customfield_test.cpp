// Custom captions: nothing happens without a caption definition; with one,
// header texts take their captions (placeholders left out), columns are
// shown on request and never hidden, and captions stay text.
#include "listframe/gf_customfield.h"

#include "listframe/listframe_test_support.h"
#include "runtime/dw/datastore.h"

#include <gtest/gtest.h>

namespace {

// A caption store over the table cf: the product's captions by column.
const char *kCaptions = R"(release 8;
datawindow(units=0 color=16777215 processing=1 )
header(height=0 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=char(30) name=fielden dbname="cf.fielden" )
 column=(type=char(30) name=fieldcn dbname="cf.fieldcn" )
 retrieve="SELECT cf.fielden, cf.fieldcn FROM cf WHERE cf.appname = :ls_app" arguments=(("ls_app", string)) )
)";

// Sets up a list over t and, apart from it, a caption store over the table cf. The tests that need
// captions hand this store to gf_customfield_apply, since gf_customfield itself reads
// dw_customfield_brow and finds no rows there.
class CustomField : public listtest::ListHost {
protected:
    void SetUp() override
    {
        // The base opens the window and creates uo, which bindGrid needs.
        ListHost::SetUp();
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        bindGrid();
        ASSERT_TRUE(db.run({QStringLiteral("CREATE TABLE cf (appname VARCHAR(10), fielden VARCHAR(30), fieldcn VARCHAR(30))")}));
        ASSERT_EQ(captions.create(QString::fromLatin1(kCaptions)), 1);
        captions.setTransObject(&sqlca);
    }
    // Each entry is the inside of a VALUES list with its SQL quoting already done, in the order
    // appname, fielden, fieldcn. A single quote in a caption must therefore be doubled by the
    // caller.
    void store(const QStringList &rows)
    {
        QStringList sql;
        for (const QString &r : rows)
            sql << QStringLiteral("INSERT INTO cf (appname, fielden, fieldcn) VALUES (") + r + QLatin1Char(')');
        ASSERT_TRUE(db.run(sql));
    }
    // Header text and visibility of a, b, c.
    QStringList state()
    {
        // One entry per column: the header text, a slash, then the Visible of the column and of
        // its header. An untouched c reads C/11, and a hidden b reads B/00.
        QStringList l;
        for (const char *c : {"a", "b", "c"}) {
            const QString n = QString::fromLatin1(c);
            l << uo->dw_1->describe(n + QStringLiteral("_t.Text")) + QLatin1Char('/') + uo->dw_1->describe(n + QStringLiteral(".Visible"))
                     + uo->dw_1->describe(n + QStringLiteral("_t.Visible"));
        }
        return l;
    }
    listtest::Database db;
    rt::DataStore captions;
};

TEST_F(CustomField, WithoutACaptionDefinitionNothingChanges)
{
    // Hiding b first gives the call with show set something it could wrongly reveal.
    uo->dw_1->modify(QStringLiteral("b.Visible=0 b_t.Visible=0"));
    const QStringList before = state();
    rt::test::setDwTrace(true);
    for (bool show : {false, true}) {
        gf_customfield(uo->dw_1, show);
        EXPECT_EQ(state(), before);
    }
    QStringList onList;
    // The trace can also hold changes to other DataWindows, so the entries are narrowed to the
    // list by its instance name.
    for (const rt::test::DwTraceEntry &e : rt::test::dwTrace())
        if (e.kind == QLatin1String("modify") && e.object == uo->dw_1->instanceName())
            onList << e.text;
    EXPECT_TRUE(onList.isEmpty());
    EXPECT_TRUE(rt::test::messageBoxes().empty());
}

// The expected strings in after are those of state(), for a, b and c in turn.
struct CaptionCase {
    const char *name;
    bool show;
    QStringList after;
};

// Adding the parameter through WithParamInterface leaves CustomField free of it, so the plain
// TEST_F tests can share the same set-up.
class Captions : public CustomField, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Captions, CaptionTheHeadersAndShowOnlyOnRequest)
{
    uo->dw_1->modify(QStringLiteral("b.Visible=0 b_t.Visible=0"));
    // Two rows should take effect, those for b and a. The caption of c is the placeholder, which
    // the filter drops; gone is no column of the grid; and the last row has another appname, so
    // the retrieve with "varn" leaves it out.
    store({QStringLiteral("'varn', 'b', '班级'"), QStringLiteral("'varn', 'c', '<自定义>'"),
           QStringLiteral("'varn', 'gone', '没有'"), QStringLiteral("'varn', 'a', 'it''s \"~x'"),
           QStringLiteral("'other', 'c', '其他'")});
    gf_customfield_apply(uo->dw_1, GetParam().show, &captions);
    EXPECT_EQ(state(), GetParam().after) << GetParam().name;
}

// Only b differs between the cases: it gets its caption both times but goes from 00 to 11 only
// when show is true. The a column was visible all along and stays 11.
INSTANTIATE_TEST_SUITE_P(Show, Captions,
                         ::testing::Values(CaptionCase{"captions only", false, {"it's \"~x/11", "班级/00", "C/11"}},
                                           CaptionCase{"captions and shown", true, {"it's \"~x/11", "班级/11", "C/11"}}));

// With no caption rows to apply, the header keeps its defined text A, so this checks that the name
// resolves and the arguments convert.
TEST_F(CustomField, IsReachedByName)
{
    rt::Args args{QVariant::fromValue<QObject *>(uo->dw_1), true};
    rt::callGlobal(QStringLiteral("gf_customfield"), args);
    EXPECT_EQ(uo->dw_1->describe(QStringLiteral("a_t.Text")), QStringLiteral("A"));
    EXPECT_THROW(gf_customfield(nullptr, false), rt::RuntimeError);
}

} // namespace
