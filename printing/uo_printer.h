#pragma once
// uo_printer: the drop-down list of the installed printers. While it is
// created it fills itself, in the order the printer configuration keeps the
// printers, and shows the printer the next print goes to (the one chosen
// in this run, else the default, as it stands even when it is gone; the
// first one when there is none); without printers it stays empty and says nothing (why: the
// printer configuration's problem()).

#include "runtime/ui/controls.h"

class uo_printer : public rt::DropDownListBox {
    Q_OBJECT
public:
    explicit uo_printer(rt::Object *parent = nullptr, const QString &name = QString());

    // Appends the installed printers; true when at least one was appended.
    bool uf_getprinter();
    // Empties the list and fills it again from the printers there now.
    void refill();

private:
    void constructorScript();
};
