// uo_printer: the printer list.
#include "printing/uo_printer.h"

#include "runtime/core/registry.h"
#include "runtime/dw/render/printjob.h"
#include "runtime/sys/printerconfig.h"

RT_REGISTER_CLASS(uo_printer, UserObject);

uo_printer::uo_printer(rt::Object *parent, const QString &name) : rt::DropDownListBox(parent, name)
{
    setAllowEdit(false);
    setSorted(false);
    setVScrollBar(true);
    setFont(QStringLiteral("宋体"));
    on(QStringLiteral("constructor"), [this] { constructorScript(); });
}

bool uo_printer::uf_getprinter()
{
    QStringList names;
    if (!rt::printerConfig().printers(names) || names.isEmpty())
        return false;
    for (const QString &n : names)
        addItem(n);
    return true;
}

void uo_printer::refill()
{
    reset();
    setText(QString());
    constructorScript();
    // A printer that is gone is not offered again.
    if (totalItems() > 0 && findItem(text()) <= 0)
        selectItem(1);
}

void uo_printer::constructorScript()
{
    if (!uf_getprinter())
        return;
    // The printer the next print goes to. Choosing by program raises no
    // selection event: the window holding the list reads the printer's
    // details itself when it opens.
    const QString name = rt::dw::render::currentPrinterName().trimmed();
    if (!name.isEmpty())
        setText(name);   // as it stands, even when it is gone
    else
        selectItem(1);
}
