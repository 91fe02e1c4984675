#pragma once
// Definitions the view's tests share: a grid list with a code table, and a
// group report of classes. Header texts carry an opaque button-face
// background, so their cells can be found by colour.

namespace rt::dw::testdefs {

// code, name (edit, limit 6 bytes), sex (drop-down list 男=1/女=0), label
// (not editable), score (decimal with a format), klass (drop-down DataWindow
// over dw_code_list: xh → name).
inline const char *const kGrid = R"DW(release 8;
datawindow(units=0 timer_interval=0 color=16777215 processing=1 grid.lines=0 print.paper.size=9 print.orientation=2 print.margin.left=110 print.margin.right=110 print.margin.top=96 print.margin.bottom=96 print.documentname="学生名单" )
header(height=72 color="536870912" )
summary(height=0 color="536870912" )
footer(height=0 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=char(10) updatewhereclause=yes name=code dbname="t.code" )
 column=(type=char(20) updatewhereclause=yes name=name dbname="t.name" )
 column=(type=long updatewhereclause=yes name=sex dbname="t.sex" values="男	1/女	0/" initial="1" )
 column=(type=char(4) updatewhereclause=yes name=label dbname="t.label" )
 column=(type=decimal(1) updatewhereclause=yes name=score dbname="t.score" )
 column=(type=long updatewhereclause=yes name=klass dbname="t.klass" ) )
text(band=header alignment="2" text="代码" border="6" color="0" x="5" y="4" height="64" width="320" name=code_t font.face="宋体" font.height="-9" font.weight="400" background.mode="2" background.color="79741120" )
text(band=header alignment="2" text="姓名" border="6" color="0" x="329" y="4" height="64" width="320" name=name_t font.face="宋体" font.height="-9" font.weight="400" background.mode="2" background.color="79741120" )
text(band=header alignment="2" text="性别" border="6" color="0" x="653" y="4" height="64" width="192" name=sex_t font.face="宋体" font.height="-9" font.weight="400" background.mode="2" background.color="79741120" )
text(band=header alignment="2" text="标记" border="6" color="0" x="849" y="4" height="64" width="192" name=label_t font.face="宋体" font.height="-9" font.weight="400" background.mode="2" background.color="79741120" )
text(band=header alignment="2" text="成绩" border="6" color="0" x="1045" y="4" height="64" width="256" name=score_t font.face="宋体" font.height="-9" font.weight="400" background.mode="2" background.color="79741120" )
text(band=header alignment="2" text="班级" border="6" color="0" x="1305" y="4" height="64" width="320" name=klass_t font.face="宋体" font.height="-9" font.weight="400" background.mode="2" background.color="79741120" )
column(band=detail id=1 alignment="0" tabsequence=10 border="0" color="0" x="5" y="4" height="68" width="320" name=code edit.limit=10 edit.autoselect=yes font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
column(band=detail id=2 alignment="0" tabsequence=20 border="0" color="0~tIF(sex = 0, 255, 0)" x="329" y="4" height="68" width="320" name=name edit.limit=6 edit.autoselect=yes font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
column(band=detail id=3 alignment="0" tabsequence=30 border="0" color="0" x="653" y="4" height="68" width="192" name=sex ddlb.limit=0 ddlb.allowedit=no font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
column(band=detail id=4 alignment="0" tabsequence=0 border="0" color="0" x="849" y="4" height="68" width="192" name=label edit.limit=4 font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
column(band=detail id=5 alignment="1" tabsequence=40 border="0" color="0" x="1045" y="4" height="68" width="256" format="0.0" name=score edit.limit=0 font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
column(band=detail id=6 alignment="0" tabsequence=50 border="0" color="0" x="1305" y="4" height="68" width="320" name=klass dddw.name=dw_code_list dddw.displaycolumn=name dddw.datacolumn=xh dddw.allowedit=no font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
)DW";

// Students by class: a page header, a group header per class ("班级 n",
// with the count of the class), one detail band per student, a group
// trailer, a summary and a page footer with page() of pagecount().
inline const char *const kGroupReport = R"DW(release 8;
datawindow(units=0 color=16777215 processing=0 print.paper.size=9 print.orientation=2 print.margin.left=110 print.margin.right=110 print.margin.top=96 print.margin.bottom=96 )
header(height=100 color="536870912" )
summary(height=80 color="536870912" )
footer(height=80 color="536870912" )
detail(height=80 color="536870912" )
table(column=(type=long name=klass dbname="t.klass" )
 column=(type=char(20) name=name dbname="t.name" ) )
group(level=1 header.height=80 trailer.height=80 by=("klass" ) header.color="536870912" trailer.color="536870912" )
text(band=header alignment="0" text="分班名单" border="0" color="0" x="10" y="10" height="80" width="800" name=title_t font.face="宋体" font.height="-12" font.weight="700" background.mode="1" background.color="536870912" )
compute(band=header.1 alignment="0" expression="'班级 ' + String(klass)" border="0" color="0" x="10" y="4" height="72" width="800" name=klass_h font.face="宋体" font.height="-9" font.weight="700" background.mode="1" background.color="536870912" )
column(band=detail id=2 alignment="0" border="0" color="0" x="100" y="4" height="72" width="800" name=name font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
compute(band=trailer.1 alignment="0" expression="'小计 ' + String(count(name for group 1))" border="0" color="0" x="100" y="4" height="72" width="800" name=klass_n font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
compute(band=summary alignment="0" expression="'合计 ' + String(count(name for all))" border="0" color="0" x="100" y="4" height="72" width="800" name=total font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
compute(band=footer alignment="0" expression="'第' + String(page()) + '页 共' + String(pagecount()) + '页'" border="0" color="0" x="10" y="4" height="72" width="800" name=pageno font.face="宋体" font.height="-9" font.weight="400" background.mode="1" background.color="536870912" )
)DW";

} // namespace rt::dw::testdefs
