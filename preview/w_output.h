#pragma once
// w_output: the export window of the lists. Opened with the list's
// DataWindow control as its parameter; the user names a file, picks one of
// fourteen formats and confirms.
//
// The two EXCEL formats hand the list itself to uf_save_dw_as_excel (called
// by name; it asks for its own file) and the window closes. The other
// twelve build a new SELECT of the list's visible columns over the list's
// own FROM clause with everything after it (its WHERE condition, its ORDER
// BY), generate a grid from it on the hidden dw_1, retrieve it afresh and
// save it in the chosen file type; TEXT writes a heading line first when
// "包括标题" is ticked. A failed retrieve writes nothing.
//
// A format's radio button puts the format's extension on the file name:
// the suffix of the last path component is replaced from its first ".",
// a name without one gets the extension added. The browse button opens a
// save dialog with the selected format's extension and filter.

#include "runtime/ui/window.h"

#include <QString>
#include <QStringList>

namespace rt {
class CheckBox;
class DataWindowControl;
class DWBase;
class GroupBox;
class PictureButton;
class RadioButton;
class SingleLineEdit;
} // namespace rt

class w_output : public rt::Window {
    Q_OBJECT
public:
    explicit w_output(rt::Object *parent = nullptr);

    // The target list, from the open parameter; read, never changed.
    rt::DWBase *iw_dw = nullptr;

    // ---- controls, in creation order -------------------------------------------
    rt::CheckBox *cbx_1 = nullptr;          // "包括标题(&T)"
    rt::DataWindowControl *dw_1 = nullptr;  // the generated grid, never shown
    rt::PictureButton *pb_cancel = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    rt::RadioButton *rb_14 = nullptr, *rb_13 = nullptr, *rb_12 = nullptr, *rb_11 = nullptr, *rb_10 = nullptr,
                    *rb_9 = nullptr, *rb_8 = nullptr, *rb_7 = nullptr, *rb_6 = nullptr, *rb_5 = nullptr,
                    *rb_4 = nullptr, *rb_3 = nullptr, *rb_2 = nullptr, *rb_1 = nullptr;
    rt::SingleLineEdit *sle_1 = nullptr;    // the file name
    rt::GroupBox *gb_2 = nullptr;           // "文件格式："
    rt::PictureButton *pb_save = nullptr;   // "…"
    rt::GroupBox *gb_1 = nullptr;           // "文件名："

    // The export SELECT for a list's SELECT: "SELECT " + the database names
    // of the visible columns joined by commas, then the list's FROM clause
    // and everything after it, found as SQL words outside quotes, comments
    // and parentheses. When the SELECT has no FROM, " FROM " + fallbackTable.
    static QString exportSelect(const QString &listSelect, const QStringList &visibleDbNames, const QString &fallbackTable);
    // The name with a format's extension (".TXT"): the last path
    // component's suffix from its first "." replaced, or the extension
    // added when it has no "."; an empty name stays empty.
    static QString withExtension(const QString &name, const QString &extension);

private:
    void exportRun();
    void browse();
    void formatClicked(rt::RadioButton *rb);
    QString boxTitle() const;
};
