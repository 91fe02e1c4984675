#pragma once
// Shared by the print set-up's tests: the printer configuration in files
// (three printers, the default in WIN.INI), a target DataWindow of a class
// report, and opening w_printer on it with a script that acts in the window.

#include "printing/w_printer.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/dw/render/test_defs.h"
#include "runtime/sys/fileprinterconfig.h"
#include "runtime/sys/profile.h"
#include "runtime/testing/dw_hooks.h"
#include "runtime/testing/print_hooks.h"
#include "runtime/testing/sys_hooks.h"
#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/driver.h"
#include "session/session.h"
#include "session/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace printingtest {

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::test::setLogicalDpi(96);
        rt::test::resetPrintHooks();
        rt::test::setRegistryFile(dir.filePath(QStringLiteral("registry.ini")));
        auto s = std::make_unique<rt::FilePrinterConfig>(dir.filePath(QStringLiteral("WIN.INI")));
        store = s.get();
        rt::setPrinterConfig(std::move(s));
        gs_inc = QStringLiteral("Morvel");
        QString err;
        ASSERT_EQ(dw.create(QString::fromUtf8(rt::dw::testdefs::kGroupReport), &err), 1) << err.toStdString();
        dw.resize(3200, 800);
        for (int i = 1; i <= 60; ++i) {
            const long r = dw.insertRow(0);
            dw.setItem(r, "klass", (i - 1) / 20 + 1);
            dw.setItem(r, "name", QStringLiteral("学生%1").arg(i));
        }
    }
    void TearDown() override
    {
        rt::test::clearOnOpen();
        rt::test::setDwTrace(false);
        rt::setPrinterConfig(nullptr);
        rt::test::setRegistryFile(QString());
        rt::dw::render::setCurrentPrinterName(QString());
        rt::test::resetPrintHooks();
    }

    // Three printers, the second the default.
    void installPrinters()
    {
        store->addPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("HP LaserJet 1020"), QStringLiteral("USB001"));
        store->addPrinter(QStringLiteral("Kyocera FS-1020D"), QStringLiteral("Kyocera Mita KX"), QStringLiteral("LPT1:"));
        store->addPrinter(QStringLiteral("PDF 打印机"), QStringLiteral("PDF Writer"), QStringLiteral("FILE:"));
        store->setDevicesEntry(QStringLiteral("Kyocera FS-1020D"), QStringLiteral("winspool,LPT1:"));
        rt::setProfileString(store->winIni(), QStringLiteral("windows"), QStringLiteral("device"),
                             QStringLiteral("Kyocera FS-1020D,winspool,LPT1:"));
    }

    QString device() { return rt::profileString(store->winIni(), QStringLiteral("windows"), QStringLiteral("device"), QStringLiteral("<none>")); }

    // Opens w_printer on the target; `act` works in it. Answers whether the
    // window was still open after `act` (it is closed then).
    bool run(const std::function<void(w_printer *)> &act)
    {
        bool open = false;
        bool ran = false;
        rt::test::onOpen(QStringLiteral("w_printer"), [&](rt::Window *w) {
            auto *win = qobject_cast<w_printer *>(w);
            ASSERT_NE(win, nullptr);
            ran = true;
            act(win);
            open = win->isOpen();
            if (open)
                rt::closeWindow(win);
        });
        EXPECT_EQ(rt::openWithParm(QStringLiteral("w_printer"), static_cast<rt::Object *>(&dw)), 1);
        rt::test::clearOnOpen(QStringLiteral("w_printer"));
        EXPECT_TRUE(ran);
        return open;
    }

    QString prop(const char *path) { return dw.getObjectProperty(QString::fromLatin1(path)); }
    void set(const char *path, const QString &v) { dw.setObjectProperty(QString::fromLatin1(path), v); }

    // The properties assigned in dot notation while tracing, as "path=value".
    static QStringList sets()
    {
        return rt::test::dwTraceTexts(QStringLiteral("set"));
    }

    QTemporaryDir dir;
    rt::FilePrinterConfig *store = nullptr;
    rt::DataWindowControl dw;
};

} // namespace printingtest
