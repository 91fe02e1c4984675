// The DataWindow engine in layers: each part includes only its own files and
// those of the parts below it, so that no part needs one that needs it back.
// The core (data, buffers, statuses, Describe/Modify, update) reaches the
// graph, render and SaveAs parts above it only through the hooks it declares
// (graphdatasource.h, saveaswriters.h); the control, which paints and prints,
// stands on all of them.
//
// Tests, fuzzers and demo programs may include any part: nothing of the
// engine includes them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// From the bottom up.
const QStringList kLayers = {
    QStringLiteral("data"),   QStringLiteral("expr"),   QStringLiteral("syntax"),
    QStringLiteral("import"), QStringLiteral("core"),   QStringLiteral("graph"),
    QStringLiteral("render"), QStringLiteral("saveas"), QStringLiteral("control"),
};

// The part of a file, by its path under runtime/dw: its folder, or the core
// for the files of runtime/dw itself.
QString partOf(const QString &rel)
{
    const int slash = rel.indexOf(u'/');
    return slash >= 0 ? rel.left(slash) : QStringLiteral("core");
}

bool isTestSource(const QString &rel)
{
    return rel.endsWith(QLatin1String("_test.cpp")) || rel.endsWith(QLatin1String("_fuzz.cpp"))
           || rel.endsWith(QLatin1String("_demo.cpp"));
}

struct Include {
    QString from;   // paths under runtime/dw
    QString to;
};

struct Tree {
    QSet<QString> files;
    std::vector<Include> includes;
};

Tree readTree(const QString &root)
{
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*include\\s*\"runtime/dw/([^\"]+)\""),
                                       QRegularExpression::MultilineOption);
    Tree t;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        t.files.insert(rel);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = re.globalMatch(text); m.hasNext();)
            t.includes.push_back({rel, m.next().captured(1)});
    }
    return t;
}

// Test sources, and the headers that only they include (fixtures).
QSet<QString> testOnly(const Tree &t)
{
    QSet<QString> only;
    for (const QString &f : t.files)
        if (isTestSource(f))
            only.insert(f);
    for (bool grew = true; grew;) {
        grew = false;
        QHash<QString, bool> byTestsAlone;   // header -> included by test-only files alone
        for (const Include &i : t.includes) {
            auto it = byTestsAlone.find(i.to);
            const bool test = only.contains(i.from);
            if (it == byTestsAlone.end())
                byTestsAlone.insert(i.to, test);
            else
                *it = *it && test;
        }
        for (auto it = byTestsAlone.cbegin(); it != byTestsAlone.cend(); ++it)
            if (it.value() && t.files.contains(it.key()) && !only.contains(it.key())) {
                only.insert(it.key());
                grew = true;
            }
    }
    return only;
}

QString sourceRoot()
{
    return QString::fromLocal8Bit(qgetenv("VARN_SOURCE_DIR")) + QStringLiteral("/runtime/dw");
}

} // namespace

TEST(DataWindowLayers, EachPartIncludesOnlyThePartsBelowIt)
{
    const Tree t = readTree(sourceRoot());
    ASSERT_TRUE(t.files.contains(QStringLiteral("dwbase.h"))) << sourceRoot().toStdString();
    const QSet<QString> tests = testOnly(t);

    QStringList wrong;
    for (const Include &i : t.includes) {
        if (tests.contains(i.from))
            continue;
        const QString from = partOf(i.from), to = partOf(i.to);
        const qsizetype a = kLayers.indexOf(from), b = kLayers.indexOf(to);
        if (a < 0 || b < 0)
            wrong << QStringLiteral("%1 includes %2: the part %3 has no place among the layers")
                         .arg(i.from, i.to, a < 0 ? from : to);
        else if (b > a)
            wrong << QStringLiteral("%1 includes %2: %3 stands above %4").arg(i.from, i.to, to, from);
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
}

TEST(DataWindowLayers, FixturesCountAsTestsAndTheEngineAsNone)
{
    const Tree t = readTree(sourceRoot());
    const QSet<QString> tests = testOnly(t);
    // a fixture only tests include; a header of the engine the program uses
    for (const char *f : {"saveas/saveas_test_support.h", "expr/fake_context.h", "render/test_defs.h"})
        EXPECT_TRUE(tests.contains(QString::fromLatin1(f))) << f;
    for (const char *f : {"dwbase.h", "control/datawindowcontrol.h", "saveas/saveas.h", "render/renderer.h", "expr/context.h"})
        EXPECT_FALSE(tests.contains(QString::fromLatin1(f))) << f;
}
