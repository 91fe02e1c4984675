// w_graph_spacing: the graph spacing dialog.
#include "graphs/w_graph_spacing.h"

#include "graphs/graph_target.h"
#include "runtime/core/registry.h"
#include "runtime/ui/messagebox.h"

// Lets the user set a graph's spacing while the graph itself shows each change. The constructor
// builds the window and wires its handlers; opening resolves the target and keeps its spacing in
// ii_original_spacing, which has to be done before the first edit because changed() and cancel()
// fall back on it. After opening, changed(), confirm() and cancel() reach the target only through
// write(), and the first two let typedSpacing() judge the text.
RT_REGISTER_CLASS(w_graph_spacing, Window);

w_graph_spacing::w_graph_spacing(rt::Object *parent) : rt::Window(parent)
{
    setClassName(QStringLiteral("w_graph_spacing"));
    setWindowType(rt::WindowType::Response);
    setTitle(QStringLiteral("间距"));
    setTitleBar(true);
    setControlMenu(false);
    setMinBox(false);
    setMaxBox(false);
    setResizable(false);
    setCenter(true);
    setBackColor(67108864);
    resize(896, 388);

    cb_2 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_2"));
    cb_2->place(480, 40, 320, 96);
    cb_2->setText(QStringLiteral("确定(&O)"));
    cb_2->setDefault(true);
    cb_2->setTabOrder(20);
    cb_1 = rt::create<rt::CommandButton>(this, QStringLiteral("cb_1"));
    cb_1->place(480, 160, 320, 96);
    cb_1->setText(QStringLiteral("取消(&C)"));
    cb_1->setCancel(true);
    cb_1->setTabOrder(30);
    em_spacing = rt::create<rt::EditMask>(this, QStringLiteral("em_spacing"));
    em_spacing->place(60, 100, 340, 88);
    em_spacing->setMask(QStringLiteral("#####"));
    em_spacing->setSpin(true);
    em_spacing->setIncrement(10);
    em_spacing->setMinMax(QStringLiteral("0~100"));
    em_spacing->setFont(QStringLiteral("宋体"), -9);
    em_spacing->setTabOrder(10);
    em_spacing->bindEvent(QStringLiteral("ue_enchange"), rt::Notify::Change);

    on(QStringLiteral("open"), [this] { openScript(); });
    em_spacing->on(QStringLiteral("ue_enchange"), [this] { changed(); });
    cb_2->on(QStringLiteral("clicked"), [this] { confirm(); });
    cb_1->on(QStringLiteral("clicked"), [this] { cancel(); });
}

void w_graph_spacing::openScript()
{
    graphs::takeTarget(io_passed, igr_parm, idw_parm);
    if (io_passed == rt::Kind::Graph) {
        em_spacing->setText(QString::number(igr_parm->spacing()));
        ii_original_spacing = igr_parm->spacing();
    } else if (io_passed == rt::Kind::DataWindow) {
        em_spacing->setText(idw_parm->object(QStringLiteral("gr_1.spacing")).text());
        // Read from the edit just filled, not from the DataWindow again; toInt() gives 0 for text
        // that is no number.
        ii_original_spacing = em_spacing->text().trimmed().toInt();
    }
    em_spacing->setFocus();
}

void w_graph_spacing::write(int spacing)
{
    // The target is looked up anew for each write, since the QPointers turn null if the object is
    // destroyed while the dialog is open. Any other kind writes nothing, so the callers need no
    // check of their own.
    switch (graphs::liveTarget(io_passed, igr_parm, idw_parm)) {
    case rt::Kind::Graph:
        igr_parm->setSpacing(spacing);
        break;
    case rt::Kind::DataWindow:
        idw_parm->object(QStringLiteral("gr_1.spacing")) = QString::number(spacing);
        break;
    default:
        break;
    }
}

bool w_graph_spacing::typedSpacing(int &spacing) const
{
    // The text whole: a whole number of the box's range, never what is left
    // of it after a cut (1000 is not 100, 85.5 not 85).
    double v = 0;
    // Both ends count: 0 and 100 pass, 101 does not. On false the caller's variable is left as it
    // was.
    if (em_spacing->text().trimmed().isEmpty() || !em_spacing->holdsNumber(&v) || v < 0 || v > 100)
        return false;
    spacing = int(v);
    return true;
}

void w_graph_spacing::changed()
{
    // The graph shows a spacing typed whole at once; while the text is none
    // (being typed, or out of the range) it shows the one it had.
    int n = 0;
    // Opened at 70 and typed "1000" key by key, the target gets 1, 10, 100 and then 70 again.
    write(typedSpacing(n) ? n : ii_original_spacing);
}

void w_graph_spacing::confirm()
{
    int n = 0;
    if (!typedSpacing(n)) {
        rt::messageBox(QStringLiteral("间距"), QStringLiteral("间距必须是0到100之间的整数!!!"), rt::Exclamation);
        em_spacing->setFocus();
        // The window stays open, so the text can be corrected.
        return;
    }
    write(n);
    rt::closeWindow(this);
}

void w_graph_spacing::cancel()
{
    write(ii_original_spacing);
    rt::closeWindow(this);
}
