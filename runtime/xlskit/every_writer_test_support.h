#pragma once
// Every file the program writes, as a table for the tests that try each one
// against the same condition: print to file and 另存为 PDF of a roster of
// many distinct characters (its font subset one object far over 16 KB,
// written in one piece), every SaveAs type, the workbook, the profile (ini)
// and the registry file. Each writer writes a path, says whether it says it
// wrote it and what the user is told otherwise, and reads a written file
// back with its own outside reader.
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/dw/render/test_defs.h"
#include "runtime/dw/saveasproblem.h"
#include "runtime/sys/profile.h"
#include "runtime/sys/registry_store.h"
#include "runtime/testing/full_disk.h"
#include "runtime/testing/pdf_probe.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/xlskit/exportservice.h"
#include "runtime/xlskit/xlrd_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string s(const QString &q) { return q.toStdString(); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Three characters a student, each student's own: many distinct glyphs.
QString nameOf(int i)
{
    QString n;
    for (int k = 0; k < 3; ++k)
        n += QChar(char16_t(0x4e00 + (i * 3 + k) * 7 % 0x4000));
    return n;
}

constexpr int kStudents = 400;

struct Roster {
    rt::DataWindowControl dw;
    Roster()
    {
        rt::test::setLogicalDpi(96);
        QString err;
        EXPECT_EQ(dw.create(QString::fromUtf8(rt::dw::testdefs::kGrid), &err), 1) << s(err);
        dw.resize(3200, 800);
        for (int i = 1; i <= kStudents; ++i) {
            const long r = dw.insertRow(0);
            dw.setItem(r, "code", QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')));
            dw.setItem(r, "name", nameOf(i));
            dw.setItem(r, "sex", i % 2);
            dw.setItem(r, "score", double(i % 100) + 0.5);
            dw.setItem(r, "klass", i % 12);
        }
    }
};

// One writer: writes `path`, answers whether it says it wrote it and what
// the user is told otherwise; `whole` reads a written file back.
struct Writer {
    QString name;
    std::function<bool(const QString &path, QString &told)> write;
    std::function<bool(const QString &path, const QByteArray &reference)> whole;
    // The file there before (the ini and the registry file change the one
    // that is there, which is then one of their own).
    QByteArray older = "an older file";
};

const QString kKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvix\\varn\\last folder");
const QByteArray kOlderIni = "[旧]\r\nk=v\r\n";
const QByteArray kOlderRegistry = "[HKEY_LOCAL_MACHINE]\nSOFTWARE\\Tolvix\\varn\\old\\%40default=sz:old\n";
// A value of some 20 KB, many distinct characters.
QString longValue()
{
    QString v;
    for (int i = 1; i <= 2200; ++i)
        v += nameOf(i);
    return v;
}

bool sameBytes(const QString &path, const QByteArray &reference) { return readAll(path) == reference; }

bool pdfWhole(const QString &path, const QByteArray &)
{
    if (rt::test::pdfInfo(path).pages < 1)
        return false;
    const QString text = rt::test::programOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    return text.contains(nameOf(1)) && text.contains(nameOf(kStudents));
}

bool workbookWhole(const QString &path, const QByteArray &)
{
    const QJsonObject book = rt::xls::test::readWithXlrd(path);
    if (book.contains(QStringLiteral("error")))
        return false;
    return QString::fromUtf8(QJsonDocument(book).toJson()).contains(nameOf(kStudents));
}

std::vector<Writer> writers(Roster &roster)
{
    rt::DataWindowControl &dw = roster.dw;
    std::vector<Writer> all;
    all.push_back({QStringLiteral("打印到文件"),
                   [&dw](const QString &path, QString &told) {
                       dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), path);
                       const bool ok = dw.print(false) == 1;
                       dw.setObjectProperty(QStringLiteral("DataWindow.Print.FileName"), QString());
                       told = rt::dw::render::lastPrintProblem();
                       return ok;
                   },
                   pdfWhole});
    all.push_back({QStringLiteral("另存为 PDF文件"),
                   [&dw](const QString &path, QString &told) {
                       rt::test::SaveAsAnswer a;
                       a.path = path;
                       a.type = int(rt::SaveAsType::PDF);
                       rt::test::answerSaveAsDialog(a);
                       const bool ok = dw.saveAs() == 1;
                       told = rt::dw::lastSaveAsProblem();
                       return ok;
                   },
                   pdfWhole});
    const rt::SaveAsType types[] = {rt::SaveAsType::Text,      rt::SaveAsType::CSV,       rt::SaveAsType::SYLK,
                                    rt::SaveAsType::WKS,       rt::SaveAsType::WK1,       rt::SaveAsType::DIF,
                                    rt::SaveAsType::dBASE2,    rt::SaveAsType::dBASE3,    rt::SaveAsType::SQLInsert,
                                    rt::SaveAsType::PSReport,  rt::SaveAsType::WMF,       rt::SaveAsType::HTMLTable};
    for (rt::SaveAsType type : types)
        all.push_back({QStringLiteral("SaveAs %1").arg(int(type)),
                       [&dw, type](const QString &path, QString &told) {
                           const bool ok = dw.saveAs(path, type, true) == 1;
                           told = rt::dw::lastSaveAsProblem();
                           return ok;
                       },
                       sameBytes});
    all.push_back({QStringLiteral("工作簿"),
                   [&dw](const QString &path, QString &told) {
                       rt::xls::ExportService svc;
                       rt::xls::ExportOptions opt;
                       opt.showProgress = false;
                       rt::test::clearMessageBoxes();
                       rt::test::answerMessageBox(1);
                       const bool ok = svc.run(dw, path, opt) == rt::xls::ExportService::Written;
                       told = rt::test::messageBoxes().empty() ? QString() : rt::test::messageBoxes().back().text;
                       rt::test::clearMessageBoxes();
                       return ok;
                   },
                   workbookWhole});
    all.push_back({QStringLiteral("配置文件 (ini)"),
                   [](const QString &path, QString &told) {
                       told.clear();
                       return rt::setProfileString(path, QStringLiteral("学生"), QStringLiteral("s"), longValue()) == 1;
                   },
                   [](const QString &path, const QByteArray &) {
                       return rt::profileString(path, QStringLiteral("学生"), QStringLiteral("s"), QString()) == longValue()
                           && rt::profileString(path, QStringLiteral("旧"), QStringLiteral("k"), QString()) == QLatin1String("v");
                   },
                   kOlderIni});
    all.push_back({QStringLiteral("注册表文件"),
                   [](const QString &path, QString &told) {
                       told.clear();
                       rt::test::setRegistryFile(path);
                       const bool ok = rt::registrySet(kKey, "", rt::RegString, longValue()) == 1;
                       rt::test::setRegistryFile(QString());
                       return ok;
                   },
                   [](const QString &path, const QByteArray &) {
                       rt::test::setRegistryFile(path);
                       QString got, old;
                       const bool ok = rt::registryGet(kKey, "", got) == 1 && got == longValue()
                           && rt::registryGet(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvix\\varn\\old"), "", old) == 1
                           && old == QLatin1String("old");
                       rt::test::setRegistryFile(QString());
                       return ok;
                   },
                   kOlderRegistry});
    return all;
}

[[maybe_unused]] QStringList filesIn(const QString &dir)
{
    QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral(".filler"));
    return left;
}

} // namespace

