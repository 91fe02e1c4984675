#pragma once
// w_import: "导入数据", imports a text or dBASE file into the table behind a
// list. Its opener sets gs_parm to the file's path and opens the window
// with the list's DataWindow as the parameter.
//
// Left, the preview grid dw_1 (one text column c1..cN per column of the
// target, the file's k-th field in ck), which the user may correct: rows
// are added, inserted and deleted from the right-click menu, and one text
// may be written into a whole column. Right, the mapping list dw_2 of the
// target's columns that have a header: the k-th ticked row takes its value
// from ck. Ticks change by clicks (the header ticks or clears all); a row
// dragged by its caption moves before the row it is dropped on. The preview
// headers always show the captions of the columns they feed. A text file
// whose bytes read nearly alike in UTF-8 and in the code page, or some of
// whose lines the reading may have read wrongly, says over the preview how
// it was read, with a button that reads it the other way; the rows of those
// lines are marked in the preview and named before anything is written.
//
// 确定 writes the rows through a DataStore of the target's definition, the
// lines in their order: a row whose imported key columns all match an
// existing record asks w_confirm whether to overwrite it (yes / yes to all
// / no / no to all / cancel) before any of its values is looked at, and
// only a line to be written is refused for a value; everything is stored
// in one update and one COMMIT, or nothing.
// Each value is held to its column as the student list's import holds it
// (a whole number without a fraction, a text within its bytes; an empty
// field is an empty text), and every imported column of the table the list
// updates is written, also one the list itself leaves alone.
// The window then answers "success". Only "超级用户" may import.

#include "runtime/dw/import/importers.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"
#include "students/condition_codes.h"

#include <QHash>
#include <QPointer>
#include <QString>

class m_public_menu;
class uo_hline;
namespace rt {
class DataWindowControl;
class DWBase;
} // namespace rt

class w_import : public rt::Window {
    Q_OBJECT
public:
    explicit w_import(rt::Object *parent = nullptr);
    ~w_import() override;

    rt::StaticText *st_1 = nullptr;   // the white hint band
    rt::StaticText *st_4 = nullptr;
    rt::StaticText *st_5 = nullptr;
    rt::StaticText *st_6 = nullptr;
    uo_hline *uo_1 = nullptr;
    rt::StaticText *st_2 = nullptr;   // "导入数据："
    rt::StaticText *st_3 = nullptr;   // "可选列："
    // How a text file was read, when its bytes read as well in UTF-8 as in
    // the code page, and the button that reads it the other way.
    rt::StaticText *st_code = nullptr;
    rt::PictureButton *pb_code = nullptr;
    rt::DataWindowControl *dw_1 = nullptr;   // the preview
    rt::DataWindowControl *dw_2 = nullptr;   // the mapping list
    uo_hline *uo_2 = nullptr;
    rt::PictureButton *pb_ok = nullptr;
    rt::PictureButton *pb_cancel = nullptr;

    QPointer<rt::DWBase> iw_dw;   // the target
    QString is_file;
    rt::dw::TextEncoding ie_code = rt::dw::TextEncoding::Auto;   // the text file's reading
    rt::dw::TextEncoding ie_other = rt::dw::TextEncoding::Auto;  // the other one, when unclear
    long il_selectedrow = 0;
    m_public_menu *m_poput = nullptr;

    // A record of the file as it came into the preview: its line and how
    // many fields it held.
    struct Record {
        long line = 0;
        int fields = 0;
        bool garbled = false;   // read wrongly, maybe, in the reading shown
        size_t rank = 0;        // of those, how likely: the least first
    };
    QHash<long, Record> im_records;   // by the preview row's id
    // The condition codes the target list showed when the window opened:
    // the texts the file's condition values are read as. 确定 writes them
    // only while they still mean those texts.
    students::ConditionCodes im_codes;

    // Fills the mapping list from the target's columns.
    void wf_setitem(rt::DWBase *dw);
    // Puts the pairing into the preview's headers and database names.
    void wf_settext();
    // The preview's rows (1-based, in order) of records the reading shown
    // may have read wrongly; they are marked in the preview. `worstFirst`:
    // those most likely read wrongly first.
    std::vector<long> garbledRows(bool worstFirst = false) const;

private:
    void openScript();
    QString loadFile(rt::dw::TextEncoding encoding = rt::dw::TextEncoding::Auto);
    void switchEncoding();
    void showEncoding();
    void markGarbled();
    bool confirmGarbled();
    bool confirmWidths(int imported);
    void addRow(bool insert);
    void deleteRow();
    void deleteAll();
    void setText();
    void previewRowChanged();
    void previewRightButton();
    void listClicked(long row, const QString &object);
    void listMouseUp(const QString &object);
    void listDragDrop(QObject *source, long row);
    void listScrolled(long scrollpos);
    void importRows();
};
