// w_graph_spacing: the graph spacing dialog.
#include "graphs/w_graph_spacing.h"

#include "graphs/graph_target.h"
#include "runtime/core/registry.h"

#include <algorithm>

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
    cb_2->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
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
        ii_original_spacing = em_spacing->text().trimmed().toInt();
    }
    em_spacing->setFocus();
}

void w_graph_spacing::write(int spacing)
{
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

void w_graph_spacing::changed()
{
    // Only a number reaches the target, within 0..100.
    bool ok = false;
    const int n = em_spacing->text().trimmed().toInt(&ok);
    if (!ok)
        return;
    write(std::clamp(n, 0, 100));
}

void w_graph_spacing::cancel()
{
    write(ii_original_spacing);
    rt::closeWindow(this);
}
