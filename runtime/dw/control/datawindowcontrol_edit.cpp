#include "runtime/dw/control/datawindowcontrol_p.h"

#include "runtime/core/samevalue.h"
#include "runtime/ui/composition.h"

#include <QGuiApplication>

namespace rt {

// ---- events --------------------------------------------------------------------------

Args DataWindowControl::View::pointArgs(const QPoint &pt, long row, const DWObject &dwo)
{
    return Args{pixelsToUnitsX(pt.x()), pixelsToUnitsY(pt.y()), QVariant::fromValue<qlonglong>(row),
                QVariant::fromValue(dwo)};
}

QVariant DataWindowControl::View::fire(const QString &name, Args args)
{
    if (!q->hasEvent(name))
        return QVariant();
    return q->fireEvent(name, args).value;
}

DWObject DataWindowControl::View::columnDwo(int col)
{
    const int obj = renderer->layout().objectOfColumn(col);
    if (obj < 0)
        return DWObject{q->columnName(col), QStringLiteral("column"), QStringLiteral("detail")};
    const LaidObject &o = renderer->layout().object(obj);
    return DWObject{o.name, QStringLiteral("column"), QStringLiteral("detail")};
}

void DataWindowControl::View::notifyFocus()
{
    if (notifying)
        return;
    notifying = true;
    const long row = q->getRow();
    const int col = q->getColumn();
    if (row != notifiedRow) {
        notifiedRow = row;
        fire(QStringLiteral("rowfocuschanged"), Args{QVariant::fromValue<qlonglong>(row)});
        if (row == q->getRow() && col > 0 && col == q->getColumn()) {
            notifiedColumn = col;
            fire(QStringLiteral("itemfocuschanged"), Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col))});
        }
    } else if (col != notifiedColumn) {
        notifiedColumn = col;
        if (col > 0)
            fire(QStringLiteral("itemfocuschanged"), Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col))});
    }
    notifying = false;
    syncEditor();
    repaint();
}

// ---- editing -------------------------------------------------------------------------

int DataWindowControl::View::editableObject(long row, int col)
{
    if (readOnly() || preview() || row < 1 || row > q->rowCount() || col < 1)
        return -1;
    const int obj = renderer->layout().objectOfColumn(col);
    if (obj < 0)
        return -1;
    const LaidObject &o = renderer->layout().object(obj);
    if (o.tabSequence <= 0 || o.edit.displayOnly)
        return -1;
    if (!renderer->painter().stateOf(o, int(row)).visible)
        return -1;
    return obj;
}

QString DataWindowControl::View::itemEditText(long row, int col, const LaidObject &o)
{
    const QVariant v = q->getItem(row, col);
    if (rt::isNull(v))
        return QString();
    if (o.edit.kind == EditKind::DropDownList || o.edit.kind == EditKind::DropDownDW
        || (o.edit.useCodeTable && o.edit.kind == EditKind::Edit))
        return renderer->painter().displayValue(o, v, QString());
    return dw::valueText(v);
}

void DataWindowControl::View::closeEditor()
{
    if (editor) {
        // A composition left in it belonged to the cell it leaves.
        dropComposition(editor);
        editor->hide();
    }
    forgetEditor();
}

void DataWindowControl::View::forgetEditor()
{
    editor = nullptr;
    editRow = 0;
    editRowId = 0;
    editColumn = 0;
    editObject = -1;
    editDirty = false;
    typed = TypedChanges{};
}

bool DataWindowControl::View::editorOnItsRow() const
{
    return editRow >= 1 && editRow <= q->rowCount() && q->getRowIdFromRow(editRow) == editRowId;
}

void DataWindowControl::View::editorGoing(QWidget *w)
{
    if (editor.data() == w)
        forgetEditor();
    if (static_cast<QWidget *>(line.data()) == w)
        line.clear();
    if (static_cast<QWidget *>(combo.data()) == w)
        combo.clear();
}

void DataWindowControl::View::viewGoing()
{
    widget.clear();
    forgetEditor();
    line.clear();
    combo.clear();
    editorKeys.clear();
    vbar.clear();
    hbar.clear();
}

QLineEdit *DataWindowControl::View::lineEditor()
{
    if (!line) {
        line = new CellEditor<QLineEdit>(this, widget);
        line->setFrame(false);
        // The grid moves between its cells itself; the Tab key of the
        // window reaches the grid, never its editor directly.
        line->setFocusPolicy(Qt::ClickFocus);
        line->installEventFilter(editorKeys);
        EditValidator::install(line, [this](const QString &t) { return typedFits(t); }, [this] { return settingEditor; });
        QObject::connect(line, &QLineEdit::textEdited, line, [this](const QString &t) { userEdited(t); });
    }
    return line;
}

void DataWindowControl::View::watchComboText()
{
    // Text typed into an editable list is an edit, as in a plain edit; what
    // is typed stays as typed (no completion, nothing added to the list).
    QLineEdit *l = combo ? combo->lineEdit() : nullptr;
    if (!l || l == comboLine)
        return;
    comboLine = l;
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    EditValidator::install(l, [this](const QString &t) { return typedFits(t); }, [this] { return settingEditor; });
    QObject::connect(l, &QLineEdit::textEdited, l, [this](const QString &t) { userEdited(t); });
}

int DataWindowControl::View::typedLimit(const LaidObject &o) const
{
    int limit = o.edit.limit;
    const dw::ColumnDef *c = q->definition() ? q->definition()->column(o.column) : nullptr;
    const int holds = c ? c->charLength() : 0;
    // The column's length bounds what is typed when the typed text is the
    // value itself (not a display text standing for a code).
    bool typedIsData = false;
    switch (o.edit.kind) {
    case EditKind::Edit:
        typedIsData = !o.edit.useCodeTable;
        break;
    case EditKind::DropDownDW:
        typedIsData = o.edit.dddwDisplay.compare(o.edit.dddwData, Qt::CaseInsensitive) == 0;
        break;
    case EditKind::DropDownList:
        typedIsData = std::all_of(o.edit.codeTable.begin(), o.edit.codeTable.end(),
                                  [](const auto &entry) { return entry.first == entry.second; });
        break;
    default:
        break;
    }
    if (typedIsData && holds > 0 && (limit <= 0 || holds < limit))
        limit = holds;
    return limit;
}

bool DataWindowControl::View::typedFits(const QString &text) const
{
    if (settingEditor || !editor || editObject < 0 || editObject >= int(renderer->layout().objects().size()))
        return true;
    const int limit = typedLimit(renderer->layout().object(editObject));
    return limit <= 0 || rt::len(text) <= limit;
}

QComboBox *DataWindowControl::View::comboEditor()
{
    if (!combo) {
        combo = new CellEditor<QComboBox>(this, widget);
        combo->setFocusPolicy(Qt::ClickFocus);
        combo->installEventFilter(editorKeys);
        // A list going (its grid closed with the list's text in focus)
        // still ends its edit on the way: it is gone from the view already.
        QObject::connect(combo, &QComboBox::activated, combo, [this](int) {
            if (!settingEditor && combo)
                userEdited(combo->currentText());
        });
    }
    return combo;
}

void DataWindowControl::View::syncEditor()
{
    if (!widget || !q->definition()) {
        closeEditor();
        return;
    }
    const long row = q->getRow();
    const int col = q->getColumn();
    const int obj = editableObject(row, col);
    if (obj < 0) {
        if (editDirty && row == editRow && col == editColumn && editorOnItsRow())
            return;
        closeEditor();
        repaint();
        return;
    }
    if (editor && row == editRow && col == editColumn && editorOnItsRow() && (obj == editObject || editDirty)) {
        // The same cell (its object may have moved in a changed layout).
        editObject = obj;
        placeEditor();
        return;
    }
    closeEditor();
    const LaidObject &o = renderer->layout().object(obj);
    if (o.edit.kind == EditKind::CheckBox)
        return;   // toggled by a click or the space bar
    editRow = row;
    editRowId = q->getRowIdFromRow(row);
    editColumn = col;
    editObject = obj;
    settingEditor = true;
    if (o.edit.kind == EditKind::DropDownList || o.edit.kind == EditKind::DropDownDW) {
        QComboBox *c = comboEditor();
        c->clear();
        c->setEditable(o.edit.allowEdit);
        watchComboText();
        if (o.edit.kind == EditKind::DropDownList) {
            for (const auto &[display, data] : o.edit.codeTable)
                c->addItem(display, data);
        } else {
            DropDown &dd = dropDown(o);
            DWBase *child = dd.child;
            if (child) {
                const int dc = child->columnIndex(o.edit.dddwDisplay), vc = child->columnIndex(o.edit.dddwData);
                for (long r = 1; r <= child->rowCount(); ++r)
                    c->addItem(child->getItemString(r, dc), child->getItemString(r, vc));
            }
        }
        const QString text = itemEditText(row, col, o);
        const int i = comboIndexOf(row, col, text);
        c->setCurrentIndex(i);
        if (i < 0 && c->isEditable())
            c->setEditText(text);
        editor = c;
    } else {
        QLineEdit *l = lineEditor();
        l->setInputMask(o.edit.kind == EditKind::EditMask && !o.edit.mask.isEmpty() ? inputMaskOf(o.edit.mask) : QString());
        l->setEchoMode(o.edit.password ? QLineEdit::Password : QLineEdit::Normal);
        l->setMaxLength(32767);
        l->setText(itemEditText(row, col, o));
        l->setAlignment(o.alignment == 1 ? Qt::AlignRight : o.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        if (o.edit.autoSelect)
            l->selectAll();
        editor = l;
    }
    editor->setFont(o.font);
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Text, rt::resolveColor(o.color));
    editor->setPalette(pal);
    settingEditor = false;
    editDirty = false;
    placeEditor();
    if (widget->hasFocus() || (QApplication::focusWidget() && widget->isAncestorOf(QApplication::focusWidget())))
        editor->setFocus();
}

void DataWindowControl::View::placeEditor()
{
    // Changes not yet taken in may close or replace the editor first.
    ensureSynced();
    if (!editor)
        return;
    const QRect r = objectRectOnScreen(editObject, editRow);
    const int headerH = renderer->layout().header().height;
    const QRect body(0, headerH, area().width(), bodyHeight());
    if (r.isEmpty() || !body.contains(r.center())) {
        editor->hide();
        return;
    }
    editor->setGeometry(r);
    editor->show();
    editor->raise();
}

int DataWindowControl::View::comboIndexOf(long row, int col, const QString &text) const
{
    // The item of the cell's own value, of several that show its text.
    if (!combo)
        return -1;
    const QVariant value = q->getItem(row, col);
    if (!rt::isNull(value)) {
        const QString data = dw::valueText(value);
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemText(i) == text && combo->itemData(i).toString() == data)
                return i;
    }
    return combo->findText(text);
}

QString DataWindowControl::View::editText() const
{
    if (editor == line && line)
        return line->text();
    if (editor == combo && combo)
        return combo->currentText();
    return QString();
}

QString DataWindowControl::View::editData(const LaidObject &o, const QString &text)
{
    // The item picked stands for its own value while the field shows its
    // text (two items may show the same text); a text typed over it is
    // looked up as any typed text is, the first item of that text.
    const bool list = o.edit.kind == EditKind::DropDownList || o.edit.kind == EditKind::DropDownDW;
    if (list && combo && editor == combo && combo->currentIndex() >= 0 && combo->itemText(combo->currentIndex()) == text)
        return combo->currentData().toString();
    if (o.edit.kind == EditKind::DropDownList || (o.edit.useCodeTable && o.edit.kind == EditKind::Edit)) {
        for (const auto &[display, data] : o.edit.codeTable)
            if (display == text)
                return data;
        return text;
    }
    if (o.edit.kind == EditKind::DropDownDW) {
        DropDown &dd = dropDown(o);
        return dd.data.value(text, text);
    }
    return text;
}

void DataWindowControl::View::userEdited(const QString &raw)
{
    if (settingEditor || !editor)
        return;
    refusal = Refusal{};   // a changed text is judged afresh
    // What was just typed stays in the editor while its cell stays
    // current, through changes not yet taken in.
    editDirty = true;
    ensureSynced();
    if (!editor || editObject < 0)
        return;
    const LaidObject &o = renderer->layout().object(editObject);
    QString t = raw;
    if (o.edit.caseMode == QLatin1String("upper"))
        t = rt::upper(t);
    else if (o.edit.caseMode == QLatin1String("lower"))
        t = rt::lower(t);
    QLineEdit *typedInto = editor == line ? line.data() : editor == combo && combo ? combo->lineEdit() : nullptr;
    if (t != raw && typedInto) {
        settingEditor = true;
        const int pos = typedInto->cursorPosition();
        typedInto->setText(t);
        typedInto->setCursorPosition(std::min<int>(pos, t.size()));
        settingEditor = false;
    }
    editDirty = true;
    QPointer<QWidget> guard(widget);
    // A script that sets the item of the cell being typed into (to empty
    // it while the text is no number, say) leaves the typed text alone: the
    // text reaches the item, or is refused, when the edit is accepted.
    QPointer<DataWindowControl> alive(q);
    editChanging = true;
    guarded([&] { fireEditChanged(t); }, q, QStringLiteral("editchanged"));
    if (alive)
        editChanging = false;
}

void DataWindowControl::View::fireEditChanged(const QString &text)
{
    const long row = editRow;
    const long rowId = editRowId;
    const int columns = q->columnCount();
    if (!q->hasEvent(QStringLiteral("editchanged")) || row < 1 || row > q->rowCount()) {
        fire(QStringLiteral("editchanged"), Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(editColumn)), text});
        return;
    }
    std::vector<QVariant> before(size_t(columns) + 1);
    std::vector<DWItemStatus> status(size_t(columns) + 1);
    for (int c = 1; c <= columns; ++c) {
        before[size_t(c)] = q->getItem(row, c);
        status[size_t(c)] = q->getItemStatus(row, c);
    }
    const DWItemStatus rowStatus = q->getItemStatus(row, 0);
    QPointer<DataWindowControl> alive(q);
    fire(QStringLiteral("editchanged"), Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(editColumn)), text});
    if (!alive || !editor || editRowId != rowId || q->columnCount() != columns)
        return;
    const long rowNow = q->getRowFromRowId(rowId);
    if (rowNow < 1)
        return;
    if (typed.rowId != rowId) {
        typed = TypedChanges{};
        typed.rowId = rowId;
        typed.rowStatus = rowStatus;
        typed.itemStatus = status;
    }
    for (int c = 1; c <= columns; ++c) {
        const QVariant now = q->getItem(rowNow, c);
        const QVariant &was = before[size_t(c)];
        if (sameValue(now, was))
            continue;
        auto it = typed.items.find(c);
        if (it == typed.items.end() || !sameValue(was, it->left)) {
            // Changed by this typing first, or changed by something else
            // since the typing last did: it goes back to what it was now.
            typed.items.insert(c, TypedItem{was, now, status[size_t(c)]});
            typed.itemStatus[size_t(c)] = status[size_t(c)];
        } else {
            it->left = now;
        }
    }
}

void DataWindowControl::View::revertTyped()
{
    const TypedChanges changes = std::move(typed);
    typed = TypedChanges{};
    if (changes.items.isEmpty())
        return;
    const long row = q->getRowFromRowId(changes.rowId);
    if (row < 1)
        return;
    bool everyOne = true;
    for (auto it = changes.items.cbegin(); it != changes.items.cend(); ++it) {
        const int col = it.key();
        // An item something else set since is that one's, not the typing's.
        if (!sameValue(q->getItem(row, col), it->left)) {
            everyOne = false;
            continue;
        }
        if (q->setItem(row, col, it->before) != 1) {
            everyOne = false;
            continue;
        }
        q->setItemStatus(row, col, DWBuffer::Primary, it->status);
    }
    // A row nothing else changed goes back to its own status too (a row
    // not yet saved, or one read and untouched, is saved as before).
    if (!everyOne || (changes.rowStatus != DWItemStatus::NotModified && changes.rowStatus != DWItemStatus::New))
        return;
    const int columns = q->columnCount();
    if (int(changes.itemStatus.size()) != columns + 1)
        return;
    for (int c = 1; c <= columns; ++c)
        if (q->getItemStatus(row, c) != changes.itemStatus[size_t(c)])
            return;
    q->setItemStatus(row, 0, DWBuffer::Primary, changes.rowStatus);
}

bool DataWindowControl::View::converts(int col, const QString &text, QVariant &value)
{
    const dw::ColumnDef *c = q->definition() ? q->definition()->column(col) : nullptr;
    if (!c)
        return false;
    return dw::convertTyped(dw::ColType::fromText(c->type), text, value) == dw::Conv::Ok;
}

void DataWindowControl::View::restoreEditor()
{
    if (editor)
        dropComposition(editor);
    revertTyped();
    ensureSynced();
    if (!editor || editObject < 0)
        return;
    const LaidObject &o = renderer->layout().object(editObject);
    settingEditor = true;
    const QString text = itemEditText(editRow, editColumn, o);
    if (editor == line)
        line->setText(text);
    else if (editor == combo) {
        const int i = comboIndexOf(editRow, editColumn, text);
        combo->setCurrentIndex(i);
        if (i < 0 && combo->isEditable())
            combo->setEditText(text);
    }
    settingEditor = false;
    editDirty = false;
}

int DataWindowControl::View::itemError(long row, int col, const QString &data)
{
    const QVariant r = fire(QStringLiteral("itemerror"),
                            Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col)), data});
    const int answer = r.isValid() ? r.toInt() : 0;
    if (answer == 2 || answer == 3) {
        restoreEditor();
        return 1;
    }
    if (answer == 0)
        messageBox(title.isEmpty() ? QStringLiteral("数据窗口错误") : title,
                   QStringLiteral("数据项 '%1' 没有通过有效性检查。").arg(data), StopSign);
    return -1;
}

bool DataWindowControl::View::refusedAlready(long rowId, int col, const QString &text) const
{
    return refusal.said && refusal.rowId == rowId && refusal.column == col && refusal.text == text
           && refusal.action == personInputCount();
}

void DataWindowControl::View::noteRefusal(long rowId, int col, const QString &text)
{
    // Noted once the message is answered: the keys of its box are not the
    // person's next action in the list. A press that took the focus from
    // the grid is counted after the focus moved: its click is this action.
    const bool byPress = leavingFocus && QGuiApplication::mouseButtons() != Qt::NoButton;
    refusal = Refusal{rowId, col, text, personInputCount() + (byPress ? 1 : 0), true};
}

int DataWindowControl::View::accept()
{
    ensureSynced();
    if (!editor || accepting)
        return 1;
    // What an input method still composes in the cell is part of the text:
    // committed first, as a change of focus commits it.
    if (editorOnItsRow() && commitComposition(editor))
        ensureSynced();
    if (!editor || !editDirty)
        return 1;
    if (!editorOnItsRow()) {
        // Its row went or moved under it: nothing shows the text any more.
        closeEditor();
        return 1;
    }
    const long row = editRow;
    const long rowId = editRowId;
    const int col = editColumn;
    const LaidObject &o = renderer->layout().object(editObject);
    const QString data = editData(o, editText());
    QVariant value;
    // Said once: the text refused by this same action a moment ago.
    if (refusedAlready(rowId, col, data))
        return -1;
    if (!converts(col, data, value)) {
        // The message takes the focus; the focus change accepts again,
        // and that must not report the same value a second time.
        if (reportingError)
            return -1;
        QScopedValueRollback<bool> guard(reportingError, true);
        const int rc = itemError(row, col, data);
        if (rc != 1)
            noteRefusal(rowId, col, data);
        return rc;
    }
    accepting = true;
    const QVariant r = fire(QStringLiteral("itemchanged"),
                            Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col)), data});
    const int answer = r.isValid() ? r.toInt() : 0;
    if (answer == 1) {
        // The event's script refused it (and said why).
        accepting = false;
        noteRefusal(rowId, col, data);
        return -1;
    }
    if (answer == 2) {
        accepting = false;
        restoreEditor();
        return 1;
    }
    // The item of the row the text was typed into, wherever the event's
    // script moved it.
    const long rowNow = q->getRowFromRowId(rowId);
    if (rowNow < 1) {
        accepting = false;
        return 1;
    }
    const int rc = q->setItem(rowNow, col, value);
    accepting = false;
    if (rc != 1) {
        const int answer = itemError(rowNow, col, data);
        if (answer != 1)
            noteRefusal(rowId, col, data);
        return answer;
    }
    editDirty = false;
    typed = TypedChanges{};
    return 1;
}

void DataWindowControl::View::toggleCheckBox(long row, int col)
{
    const int obj = editableObject(row, col);
    if (obj < 0)
        return;
    const LaidObject &o = renderer->layout().object(obj);
    if (o.edit.kind != EditKind::CheckBox)
        return;
    const QVariant cur = q->getItem(row, col);
    const QString data = !rt::isNull(cur) && dw::valueText(cur) == o.edit.checkOn ? o.edit.checkOff : o.edit.checkOn;
    QVariant value;
    if (!converts(col, data, value)) {
        itemError(row, col, data);
        return;
    }
    const QVariant r = fire(QStringLiteral("itemchanged"),
                            Args{QVariant::fromValue<qlonglong>(row), QVariant::fromValue(columnDwo(col)), data});
    if (r.isValid() && r.toInt() != 0)
        return;
    if (q->setItem(row, col, value) != 1)
        itemError(row, col, data);
}

// ---- drop-down DataWindows -----------------------------------------------------------

DataWindowControl::View::DropDown &DataWindowControl::View::dropDown(const LaidObject &o)
{
    DropDown &dd = dropDowns[o.column];
    if (dd.valid && dd.child)
        return dd;
    dd.display.clear();
    dd.data.clear();
    dd.filled = false;
    if (!dd.child) {
        DWBase *child = nullptr;
        if (q->getChild(q->columnName(o.column), child) == 1 && child) {
            dd.child = child;
            const int column = o.column;
            auto invalidate = [this, column]() {
                auto it = dropDowns.find(column);
                if (it != dropDowns.end())
                    it->valid = false;
                repaint();
            };
            QObject::connect(child, &DWBase::rowsChanged, q, invalidate);
            QObject::connect(child, &DWBase::itemChanged, q, invalidate);
            QObject::connect(child, &DWBase::definitionChanged, q, invalidate);
        }
    }
    if (dd.child) {
        dd.filled = dd.child->rowCount() + dd.child->filteredCount() > 0;
        const int dc = dd.child->columnIndex(o.edit.dddwDisplay), vc = dd.child->columnIndex(o.edit.dddwData);
        if (dc > 0 && vc > 0) {
            const long n = dd.child->rowCount();
            dd.display.reserve(int(n));
            for (long r = 1; r <= n; ++r) {
                const QString data = dw::valueText(dd.child->getItem(r, vc));
                const QString shown = dd.child->getItemString(r, dc);
                if (!dd.display.contains(data))
                    dd.display.insert(data, shown);
                if (!dd.data.contains(shown))
                    dd.data.insert(shown, data);
            }
        }
    }
    dd.valid = true;
    return dd;
}

QString DataWindowControl::View::dropDownDisplay(const LaidObject &o, const QVariant &value)
{
    const QString key = dw::valueText(value);
    const DropDown &dd = dropDown(o);
    // A child that was never filled leaves the column to its code table (a
    // copy of a list carries the rows its list's child offered that way).
    const QHash<QString, QString> &shown = dd.filled ? dd.display : o.edit.displayOfData;
    auto it = shown.constFind(key);
    return it != shown.constEnd() ? *it : key;
}

} // namespace rt
