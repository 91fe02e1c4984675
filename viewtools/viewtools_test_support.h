#pragma once
// Shared by the view tools' tests: a small external grid to act on, and
// pictures of dialogs for scripts/screenshot --scenes.

#include "runtime/dw/control/datawindowcontrol.h"
#include "runtime/ui/window.h"
#include "session/test_support.h"

#include <QString>

namespace viewtest {

// Four columns a, b, c, d with header texts a_t .. c_t ("学号", "姓名",
// "性别"); d has no header text. c's visibility is an expression. Header
// 72, detail 76, summary 40.
inline QString fourColumns()
{
    return QStringLiteral(R"dw(release 8;
datawindow(units=0 color=16777215 processing=1 grid.lines=0 )
header(height=72 color="536870912" )
summary(height=40 color="536870912" )
footer(height=0 color="536870912" )
detail(height=76 color="536870912" )
table(column=(type=char(10) updatewhereclause=no name=a dbname="a" )
 column=(type=char(10) updatewhereclause=no name=b dbname="b" )
 column=(type=char(10) updatewhereclause=no name=c dbname="c" )
 column=(type=char(10) updatewhereclause=no name=d dbname="d" ) )
text(band=header alignment="2" text="学号" border="6" color="0" x="5" y="4" height="64" width="300" name=a_t font.face="宋体" font.height="-9" font.weight="400" )
text(band=header alignment="2" text="姓名" border="6" color="0" x="610" y="4" height="64" width="300" name=b_t font.face="宋体" font.height="-9" font.weight="400" )
text(band=header alignment="2" text="性别" border="6" color="0" x="310" y="4" height="64" width="300" name=c_t font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=1 alignment="0" tabsequence=10 border="0" color="0" x="5" y="4" height="68" width="300" name=a font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=2 alignment="0" tabsequence=20 border="0" color="0" x="610" y="4" height="68" width="300" name=b font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=3 alignment="0" tabsequence=30 border="0" color="0" x="310" y="4" height="68" width="300" name=c visible="1~tif(1 = 1, 1, 0)" font.face="宋体" font.height="-9" font.weight="400" )
column(band=detail id=4 alignment="0" tabsequence=40 border="0" color="0" x="915" y="4" height="68" width="300" name=d font.face="宋体" font.height="-9" font.weight="400" )
)dw");
}

using sessiontest::shoot;

} // namespace viewtest
