// w_varn_guide: the division wizard.
#include "division/w_varn_guide.h"

#include "controls/uo_dwsort.h"
#include "controls/uo_hline.h"
#include "division/division_core.h"
#include "division/division_common.h"
#include "division/w_setup_class.h"
#include "runtime/core/error.h"
#include "runtime/core/registry.h"
#include "runtime/core/value.h"
#include "runtime/dw/datastore.h"
#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/dw/expr/expression.h"
#include "runtime/dw/savechanges.h"
#include "runtime/sys/files.h"
#include "runtime/ui/messagebox.h"
#include "session/session.h"
#include "session/uo_function.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <vector>

RT_REGISTER_CLASS(w_varn_guide, Window);

namespace {

constexpr long kWhite = 16777215;
constexpr long kRed = 255;

const QString kNext = QStringLiteral("下一步>(&N)");
const QString kStart = QStringLiteral("开始分班(&S)");
const QString kFinish = QStringLiteral("完成(&F)");
const QString kHintMethod = QStringLiteral("选择分班的方法。");
const QString kHintKind = QStringLiteral("选择抽签方法。");
const QString kHintDraw = QStringLiteral("如果抽签结果不满意可重新抽。");
const QString kHintTyped = QStringLiteral("修改班主任抽签的实际班级。");
const QString kHintStudents = QStringLiteral("点击“开始分班”进行Solvane处理。");
const QString kHintDivided = QStringLiteral("分班结束，不满意可返回重新安排，单击“完成”保存结果。");

division::Nullable nullableLong(const QVariant &v)
{
    // a whole number as the list stores it, read without the general conversion
    const QVariant::Private &p = v.data_ptr();
    if (p.typeInterface() == QMetaType::fromType<qlonglong>().iface())
        return p.is_null ? std::nullopt : division::Nullable(long(*static_cast<const qlonglong *>(v.constData())));
    if (rt::isNull(v))
        return std::nullopt;
    return long(v.toLongLong());
}

} // namespace

w_varn_guide::w_varn_guide(rt::Object *parent) : rt::Window(parent)
{
    division::responseWindow(this, QStringLiteral("w_varn_guide"), QStringLiteral("Solvane向导"), true, 2432, 1512);

    st_cq = division::make<rt::StaticText>(this, "st_cq", 805, 628, 891, 240);
    st_cq->setFont(QStringLiteral("宋体"), -14, 700);
    st_cq->setTextColor(kRed);
    st_cq->setVisible(false);

    rb_4 = division::make<rt::RadioButton>(this, "rb_4", 805, 772, 466, 60);
    rb_4->setText(QStringLiteral("班主任抽签(&B)"));
    rb_4->setVisible(false);
    rb_3 = division::make<rt::RadioButton>(this, "rb_3", 805, 576, 402, 60);
    rb_3->setText(QStringLiteral("自动抽签(A)"));
    rb_3->setVisible(false);

    p_1 = rt::create<rt::Picture>(this, QStringLiteral("p_1"));
    p_1->place(187, 444, 402, 540);
    p_1->setPictureName(QStringLiteral("varn1.gif"));

    st_5 = division::make<rt::StaticText>(this, "st_5", 1225, 776, 891, 48);
    st_5->setText(QStringLiteral("采用每轮都进行抽签的办法分班"));
    st_2 = division::make<rt::StaticText>(this, "st_2", 1225, 584, 837, 48);
    st_2->setText(QStringLiteral("采用系统自动抽签进行分班(推荐)"));

    rb_2 = division::make<rt::RadioButton>(this, "rb_2", 709, 772, 521, 60);
    rb_2->setText(QStringLiteral("抽签分班方法(&Q)"));
    rb_1 = division::make<rt::RadioButton>(this, "rb_1", 709, 576, 489, 60);
    rb_1->setText(QStringLiteral("Z线分班方法(&Z)"));

    pb_help = division::make<rt::PictureButton>(this, "pb_help", 32, 1272, 370, 100);
    pb_help->setText(QStringLiteral("帮助(&H)"));
    pb_help->setToolTip(QStringLiteral("点击打开帮助文档"));
    pb_next = division::make<rt::PictureButton>(this, "pb_next", 1605, 1272, 370, 100);
    pb_next->setText(kNext);
    pb_next->setToolTip(QStringLiteral("转到下一步"));

    st_4 = division::make<rt::StaticText>(this, "st_4", 169, 108, 2231, 48);
    st_4->setText(kHintMethod);
    st_4->setBackColor(kWhite);
    st_3 = division::make<rt::StaticText>(this, "st_3", 41, 24, 201, 48);
    st_3->setText(QStringLiteral("提示："));
    st_3->setFont(QStringLiteral("宋体"), -9, 700);
    st_3->setBackColor(kWhite);

    pb_cancel = division::make<rt::PictureButton>(this, "pb_cancel", 2002, 1272, 370, 100);
    pb_cancel->setText(QStringLiteral("取消(&C)"));
    pb_cancel->setToolTip(QStringLiteral("关闭当前窗口"));
    pb_cancel->setCancel(true);
    pb_prior = division::make<rt::PictureButton>(this, "pb_prior", 1207, 1272, 370, 100);
    pb_prior->setText(QStringLiteral("<上一步(&P)"));
    pb_prior->setToolTip(QStringLiteral("返回到上一步"));
    pb_prior->setEnabled(false);

    uo_2 = rt::create<uo_hline>(this, QStringLiteral("uo_2"));
    uo_2->place(0, 1208, 2423, 12);
    st_1 = division::make<rt::StaticText>(this, "st_1", 0, 0, 2423, 212);
    st_1->setBackColor(kWhite);
    uo_1 = rt::create<uo_hline>(this, QStringLiteral("uo_1"));
    uo_1->place(0, 212, 2423, 12);

    // Hidden all the time: it makes rb_3 and rb_4 a radio group of their own
    // (it holds them whole; rb_1 and rb_2 stick out on the left).
    gb_1 = division::make<rt::GroupBox>(this, "gb_1", 768, 508, 626, 372);
    gb_1->setVisible(false);

    dw_2 = new uo_dwsort(this);
    dw_2->setInstanceName(QStringLiteral("dw_2"));
    dw_2->setDataObject(QStringLiteral("dw_varn_brow"));
    // The division's UPDATE compares the key and what it writes; what the
    // division read besides is checked under the students' lock (see
    // storedAsRead()), so that another workstation's change to a name or a
    // score the division does not sort by is neither refused nor undone.
    dw_2->modify(QStringLiteral("DataWindow.Table.UpdateWhere=2"));
    dw_2->place(55, 264, 2309, 900);
    dw_2->setHScrollBar(true);
    dw_2->setVScrollBar(true);
    dw_2->setHSplitScroll(true);
    dw_2->setVisible(false);

    dw_1 = new rt::DataWindowControl(this);
    dw_1->setInstanceName(QStringLiteral("dw_1"));
    dw_1->setDataObject(QStringLiteral("dw_setup_bzrcq"));
    dw_1->place(827, 268, 759, 888);
    dw_1->setVScrollBar(true);
    dw_1->setLiveScroll(true);
    dw_1->setVisible(false);
    // A save of the lots refused is said by 完成 itself, with the students'.
    dw_1->on(QStringLiteral("dberror"), [this] { return m_saving ? 1 : 0; });

    rb_3->setChecked(true);
    rb_1->setChecked(true);
    // Reading order of each step: its choices or its list, then the
    // buttons along the bottom.
    int order = 10;
    for (rt::DragObject *c : std::initializer_list<rt::DragObject *>{rb_1, rb_3, rb_2, rb_4, pb_help, pb_prior, pb_next, pb_cancel}) {
        c->setTabOrder(order);
        order += 10;
        if (c == rb_4) {
            dw_2->setTabOrder(order);
            dw_1->setTabOrder(order + 10);
            order += 20;
        }
    }
    // The hint lies on the white band.
    st_3->bringToTop();
    st_4->bringToTop();

    defineFunction(QStringLiteral("wf_draw"), [this] { return wf_draw(); });
    defineFunction(QStringLiteral("wf_varn"), [this] { return wf_varn(); });

    on(QStringLiteral("open"), [this] { openScript(); });
    rb_1->on(QStringLiteral("clicked"), [this] { p_1->setPictureName(QStringLiteral("varn1.gif")); });
    rb_2->on(QStringLiteral("clicked"), [this] { p_1->setPictureName(QStringLiteral("varn2.gif")); });
    pb_next->on(QStringLiteral("clicked"), [this] { nextClicked(); });
    pb_prior->on(QStringLiteral("clicked"), [this] { priorClicked(); });
    pb_cancel->on(QStringLiteral("clicked"), [this] { rt::closeWindow(this); });
}

void w_varn_guide::setHint(const QString &text) { st_4->setText(text); }

void w_varn_guide::openScript()
{
    if (!uo_fun)
        rt::throwNullObject(QStringLiteral("uo_fun"));
    uo_fun->f_movetocenter(this);

    // The lots: group i is class i until a draw or an edit changes it, for
    // the class count stored now (another workstation may have set it since
    // this one logged in).
    const std::optional<long> stored = division::storedClassCount(sqlca);
    lotsFor(stored ? *stored : gl_bjs);

    // Condition and subject captions, and the value lists of the conditions'
    // drop-downs.
    division::applyStudentCaptions(dw_2);

    dw_2->setTransObject(&sqlca);
    m_readSort = dw_2->sortText();
    readStudentList();

    // Only the role that changes data walks the steps.
    if (!division::maySave()) {
        pb_prior->setVisible(false);
        pb_next->setVisible(false);
        setHint(QStringLiteral("只有超级用户可以分班，当前用户只能查看。"));
    }
}

void w_varn_guide::lotsFor(long n)
{
    m_bjs = n;
    // (a count past what 班级设置 takes, stored by another program, gets
    // no lots: 开始分班 refuses it)
    std::vector<std::pair<QVariant, QVariant>> lots;
    for (long i = 1; i <= n && n <= w_setup_class::kMost; ++i)
        lots.emplace_back(qlonglong(i), qlonglong(i));
    readLots(lots);
    if (rb_1->isChecked() && rb_3->isChecked() && ll_num >= 3)
        wf_draw();
}

void w_varn_guide::backToLots()
{
    st_cq->hide();
    dw_1->hide();
    dw_2->hide();
    if (rb_2->isChecked()) {
        ll_num = 4;
        dw_2->show();
        pb_next->setText(kStart);
        setHint(kHintStudents);
        return;
    }
    ll_num = 3;
    showLotsStep();
}

bool w_varn_guide::classCountAsUsed()
{
    const std::optional<long> stored = division::storedClassCount(sqlca);
    if (!stored || *stored == m_bjs)
        return true;
    const long was = m_bjs, now = *stored;
    lotsFor(now);
    backToLots();
    rt::messageBox(division::boxTitle(),
                   QStringLiteral("本向导准备抽签结果之后，其他工作站把班级数从 %1 改为 %2，没有分班。\n"
                                  "抽签结果已按 %2 个班级重新准备，请核对抽签结果后再分班。")
                       .arg(was)
                       .arg(now),
                   rt::Exclamation);
    return false;
}

void w_varn_guide::readLots(const std::vector<std::pair<QVariant, QVariant>> &lots)
{
    // The stored rows go to the delete buffer.
    dw_1->setTransObject(&sqlca);
    const long stored = dw_1->retrieve();
    for (long i = stored; i >= 1; --i)
        dw_1->deleteRow(i);
    for (const auto &[group, cls] : lots) {
        const long row = dw_1->insertRow(0);
        dw_1->setItem(row, "fzbh", group);
        dw_1->setItem(row, "bjbh", cls);
    }
}

std::vector<std::pair<QVariant, QVariant>> w_varn_guide::currentLots() const
{
    std::vector<std::pair<QVariant, QVariant>> lots;
    for (long r = 1; r <= dw_1->rowCount(); ++r)
        lots.emplace_back(dw_1->getItem(r, "fzbh"), dw_1->getItem(r, "bjbh"));
    return lots;
}

void w_varn_guide::readStudentList()
{
    // The previous division is cleared in the list only.
    dw_2->setSort(m_readSort);
    const long n = dw_2->retrieve();
    if (n > 0) {
        const QVariant none = rt::null<qlonglong>();
        dw_2->setColumnsItems({QStringLiteral("fzbh"), QStringLiteral("class")}, n, [&none](long, int) { return none; });
    }
}

// ---- the step machine -----------------------------------------------------------

void w_varn_guide::nextClicked()
{
    if (rb_2->isChecked() && pb_next->text() != kStart && pb_next->text() != kFinish)
        ll_num = 4;
    else
        ++ll_num;
    pb_prior->setEnabled(true);
    arriveByNext();
}

void w_varn_guide::priorClicked()
{
    if (rb_2->isChecked()) {
        ll_num = 1;
        pb_next->setText(kNext);
    } else {
        --ll_num;
    }
    arriveByPrior();
}

void w_varn_guide::arriveByNext()
{
    switch (ll_num) {
    case 2:
        setHint(kHintKind);
        p_1->hide();
        rb_1->hide();
        rb_2->hide();
        st_5->hide();
        st_2->hide();
        rb_3->show();
        rb_4->show();
        break;
    case 3:
        rb_3->hide();
        rb_4->hide();
        if (rb_3->isChecked()) {
            st_cq->setText(wf_draw());
            while (!st_cq->text().isEmpty())
                st_cq->setText(wf_draw());
            setHint(kHintDraw);
            st_cq->show();
        } else {
            setHint(kHintTyped);
        }
        showLots();
        break;
    case 4:
        st_cq->hide();
        dw_1->hide();
        dw_2->show();
        dw_2->bringToTop();
        pb_next->setText(kStart);
        setHint(kHintStudents);
        break;
    case 5:
        // The class count the lots were made for is still the stored one
        // (a lot still typed in its cell is taken first, or refused).
        if (dw_1->acceptText() != 1) {
            ll_num = 4;
            break;
        }
        if (!classCountAsUsed())
            break;
        if (!divide()) {
            ll_num = 4;
            break;
        }
        pb_next->setText(kFinish);
        setHint(kHintDivided);
        break;
    case 6:
        switch (save()) {
        case 1:
            rt::closeWindow(this);
            break;
        case 0:
            // The students as stored now, to be divided again.
            ll_num = 4;
            pb_next->setText(kStart);
            setHint(kHintStudents);
            break;
        case 2:
            // back at the lots (backToLots())
            break;
        default:
            // The division stays on screen and can be saved again.
            ll_num = 5;
            break;
        }
        break;
    default:
        break;
    }
}

// The lots at step 3: the user asked whether the draw is satisfactory must
// see it, so the drawn lots are shown read-only; typed lots are edited.
// The lots' step as shown: the draw's caption when the lots are drawn, the
// lots, and 下一步.
void w_varn_guide::showLotsStep()
{
    if (rb_3->isChecked()) {
        st_cq->show();
        setHint(kHintDraw);
    } else {
        setHint(kHintTyped);
    }
    showLots();
    pb_next->setText(kNext);
}

void w_varn_guide::showLots()
{
    dw_1->modify(rb_3->isChecked() ? QStringLiteral("DataWindow.ReadOnly=yes") : QStringLiteral("DataWindow.ReadOnly=no"));
    dw_1->show();
}

void w_varn_guide::arriveByPrior()
{
    switch (ll_num) {
    case 1:
        setHint(kHintMethod);
        pb_prior->setEnabled(false);
        rb_3->hide();
        rb_4->hide();
        dw_2->hide();
        p_1->show();
        rb_1->show();
        rb_2->show();
        st_5->show();
        st_2->show();
        break;
    case 2:
        setHint(kHintKind);
        st_cq->hide();
        dw_1->hide();
        rb_3->show();
        rb_4->show();
        break;
    case 3:
        dw_2->hide();
        showLotsStep();
        break;
    case 4:
        setHint(kHintStudents);
        pb_next->setText(kStart);
        break;
    default:
        break;
    }
}

bool w_varn_guide::divide()
{
    // A lot the editor refuses has been reported by the list; nothing is
    // divided with the value it had before.
    if (dw_1->acceptText() != 1)
        return false;
    const long n = m_bjs;
    if (n < 1) {
        rt::messageBox(division::boxTitle(), QStringLiteral("班级数必须大于零，请先设置班级数!!!"), rt::Exclamation);
        return false;
    }
    if (n > w_setup_class::kMost) {
        rt::messageBox(division::boxTitle(),
                       QStringLiteral("数据库中的班级数是 %1，班级数必须在1到999之间，不能分班。请先在“班级设置”中设置班级数!!!").arg(n),
                       rt::Exclamation);
        return false;
    }
    std::vector<division::Lot> lots;
    for (long r = 1; r <= dw_1->rowCount(); ++r)
        lots.push_back({nullableLong(dw_1->getItem(r, "fzbh")), nullableLong(dw_1->getItem(r, "bjbh"))});
    if (!division::lotsAreValid(lots, n)) {
        rt::messageBox(division::boxTitle(),
                       QStringLiteral("抽签结果有误：每组的实际班级必须是1到%1之间的数，且各组互不相同!!!").arg(n),
                       rt::Exclamation);
        return false;
    }
    // The students are read once for the warning and the division when
    // none is filtered out (the division shows them all).
    const division::StudentCodes students = readStudents();
    // An assigned class the list's class column cannot hold (another
    // program stored it) can be given to nobody: the division stops before
    // it clears or writes anything, and says whom to mend.
    if (!assignedClassesFit(students))
        return false;
    warnBeyondClasses(n, students);
    const bool written = dw_2->filteredCount() > 0 ? wf_varn() : varn(students);
    if (!written) {
        // A write the list refused leaves the division half made: it is not
        // offered for saving.
        rt::messageBox(division::boxTitle(), QStringLiteral("分班结果不能写入学生列表，分班没有完成，数据库没有改变。"), rt::Exclamation);
        return false;
    }
    return true;
}

bool w_varn_guide::assignedClassesFit(const division::StudentCodes &students)
{
    QStringList names;
    long count = 0;
    for (const auto &[i, z] : students.assigned()) {
        QVariant stored;
        if (dw_2->convertItem(QStringLiteral("class"), QVariant(qlonglong(z)), stored) == 1)
            continue;
        if (++count <= 10)
            names << dw_2->getItemString(long(i) + 1, "name") + QStringLiteral("（") + QString::number(z) + QStringLiteral("）");
    }
    if (count == 0)
        return true;
    QString text = QStringLiteral("以下学生的指定班级不是可用的班级编号，不能分班：\n") + names.join(QStringLiteral("、"));
    if (count > names.size())
        text += QStringLiteral(" 等 %1 名学生").arg(count);
    text += QStringLiteral("\n请先改正这些学生的指定班级。分班没有进行，数据库没有改变。");
    rt::messageBox(division::boxTitle(), text, rt::Exclamation);
    return false;
}

division::StudentCodes w_varn_guide::readStudents() const
{
    const long rows = dw_2->rowCount();
    division::StudentCodes students(std::size_t(rows > 0 ? rows : 0));
    std::vector<std::pair<std::size_t, long>> assigned;
    std::mutex assigning;
    dw_2->getColumnsItems({QStringLiteral("sex"), QStringLiteral("zdbj")}, [&](long i, int k, const QVariant &v) {
        const division::Nullable value = nullableLong(v);
        if (k == 0) {
            students.setSex(std::size_t(i), value);
        } else if (value) {
            const std::lock_guard<std::mutex> lock(assigning);
            assigned.emplace_back(std::size_t(i), *value);
        }
    }, true);
    students.setAssigned(std::move(assigned));
    return students;
}

// A student assigned to a class above the class count still gets that class
// (the division says so), but the user is told first that it does not exist.
void w_varn_guide::warnBeyondClasses(long n, const division::StudentCodes &students)
{
    std::vector<std::pair<long, long>> shown;   // row and assigned class
    long count = 0;
    for (const auto &[i, z] : students.assigned()) {
        if (z <= n)
            continue;
        if (++count <= 10)
            shown.emplace_back(long(i) + 1, z);
    }
    if (count == 0)
        return;
    QStringList names;
    for (const auto &[row, zdbj] : shown)
        names << dw_2->getItemString(row, "name") + QStringLiteral("（") + QString::number(zdbj) + QStringLiteral("）");
    QString text = QStringLiteral("共有 %1 个班级，以下学生的指定班级不存在：\n").arg(n) + names.join(QStringLiteral("、"));
    if (count > names.size())
        text += QStringLiteral(" 等 %1 名学生").arg(count);
    rt::messageBox(division::boxTitle(), text, rt::Exclamation);
}

// ---- the window functions ------------------------------------------------------------

QString w_varn_guide::wf_draw()
{
    const long n = m_bjs;
    if (n < 1 || n > w_setup_class::kMost)
        return QString();
    const std::vector<long> classes = division::drawLots(n, [](long k) { return rt::rand(k); });
    for (long i = 1; i <= n && i <= dw_1->rowCount(); ++i)
        dw_1->setItem(i, "bjbh", classes[std::size_t(i - 1)]);
    return QString();
}

bool w_varn_guide::wf_varn()
{
    if (m_bjs < 1)
        return false;
    dw_2->setRedraw(false);
    if (dw_2->filteredCount() > 0) {
        dw_2->setFilter(QString());
        dw_2->filter();
    }
    return varn(readStudents());
}

bool w_varn_guide::varn(const division::StudentCodes &students)
{
    const long n = m_bjs;
    if (n < 1)
        return false;
    dw_2->setRedraw(false);
    const std::size_t count = students.size();
    const int cSex = dw_2->columnIndex(QStringLiteral("sex"));
    std::vector<division::Lot> lots;
    for (long r = 1; r <= dw_1->rowCount(); ++r)
        lots.push_back({nullableLong(dw_1->getItem(r, "fzbh")), nullableLong(dw_1->getItem(r, "bjbh"))});

    // The sort key from sys_sort; keys the list cannot sort on are left out.
    std::vector<division::KeyRow> keyRows;
    {
        rt::DataStore ds_sort;
        ds_sort.setDataObject(QStringLiteral("dw_setup_sort"));
        ds_sort.setTransObject(&sqlca);
        const long k = ds_sort.retrieve();
        for (long r = 1; r <= k; ++r) {
            const QString ywm = ds_sort.getItemString(r, "ywm");
            const QString dir = ds_sort.getItemString(r, "sort");
            keyRows.push_back({ywm.isNull() ? std::nullopt : std::optional<std::string>(ywm.toStdString()),
                               dir.isNull() ? std::nullopt : std::optional<std::string>(dir.toStdString())});
        }
    }
    const division::SortKeyResult key = division::buildSortKey(
        keyRows, [this](const std::string &c) { return dw_2->columnIndex(QString::fromStdString(c)) > 0; });
    m_keyColumns.clear();
    for (const QString &part : QString::fromStdString(key.key).split(QLatin1Char(',')))
        m_keyColumns << part.trimmed().section(QLatin1Char(' '), 0, 0);
    if (!key.dropped.empty()) {
        QStringList dropped;
        for (const std::string &d : key.dropped)
            dropped << QString::fromStdString(d);
        QString text = QStringLiteral("以下排序条件无效，已被忽略：\n") + dropped.join(QLatin1Char('\n'));
        if (key.usedDefault)
            text += QStringLiteral("\n按默认顺序分班。");
        rt::messageBox(division::boxTitle(), text, rt::Exclamation);
    }

    // The division. The list itself sorts (its own order of values is the
    // key's); before that it gets the normalised sex, and the leftover marks
    // when the key names them. The sort only tells the order: the rows move
    // after the marks, groups and classes are written, so that the write
    // finds each row's values in the same place as the division's arrays.
    const int cChr1 = dw_2->columnIndex(QStringLiteral("chr1"));
    bool keyHasChr1 = false;
    for (const QString &part : QString::fromStdString(key.key).split(QLatin1Char(',')))
        keyHasChr1 = keyHasChr1 || (cChr1 > 0 && dw_2->columnIndex(part.trimmed().section(QLatin1Char(' '), 0, 0)) == cChr1);
    const QVariant one(QStringLiteral("1")), zero(QStringLiteral("0"));
    bool sorted = false;
    // Every write to the list is checked: one refused stops the division.
    bool refused = false;
    const division::Sorter sorter = [&](std::vector<std::uint32_t> &order, const std::vector<unsigned char> &sex) {
        for (std::size_t i = 0; i < count; ++i)
            if (!students.sex(i) && dw_2->setItem(long(i) + 1, cSex, long(sex[i])) != 1)
                refused = true;
        if (keyHasChr1) {
            const division::Marks marks = division::markLeftoversOf(count, [&](std::size_t i) { return students.sex(i); }, n);
            if (dw_2->setColumnsItems({cChr1}, long(count), [&](long i, int) { return marks.leftover[std::size_t(i)] ? one : zero; }) != 1)
                refused = true;
        }
        dw_2->setSort(QString::fromStdString(key.key));
        std::vector<std::uint32_t> byKey = dw_2->sortOrder();
        sorted = byKey.size() == count;
        if (sorted)
            order.swap(byKey);
    };
    division::Division d = division::divide(students, lots, n, sorter);

    // One pass writing the marks, groups and classes, each row's in its
    // present place: the rows are written in the order they lie in memory,
    // so the placements are put in that order first.
    division::placeByGrid(d);
    const QVariant none = rt::null<qlonglong>();
    std::vector<rt::DWColumn> columns{QStringLiteral("fzbh"), QStringLiteral("class")};
    const bool marksNow = cChr1 > 0 && !keyHasChr1;
    if (marksNow)
        columns.insert(columns.begin(), cChr1);
    const int first = marksNow ? 0 : 1;
    const int placed = dw_2->setColumnsItems(columns, long(count), [&](long i, int c) {
        const division::Placement &p = d.placement[std::size_t(i)];
        switch (c + first) {
        case 0: return d.marks.leftover[std::size_t(i)] ? one : zero;
        case 1: return QVariant(qlonglong(p.fzbh()));
        default: {
            const division::Nullable cls = p.cls();
            return cls ? QVariant(qlonglong(*cls)) : none;
        }
        }
    });
    if (refused || placed != 1) {
        dw_2->setRedraw(true);
        return false;
    }
    if (sorted)
        dw_2->reorderRows(d.order);
    dw_2->setRedraw(true);
    return true;
}
