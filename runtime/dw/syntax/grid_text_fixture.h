/*
 * Holds one inline string constant as reference data. A test compares generated grid text with it
 * character for character, and then also parses it.
 */
#pragma once
// Test fixture: the one-line grid text that the run-time grid builder makes
// for one column, exactly (trailing blank included).

namespace rt::dw::fixture {

// The adjacent literals join into one string without line breaks, so each piece has to carry its
// own blanks. The uneven spacing is part of the sample: no blank stands between text="C1" and
// border, while print.orientation = 0 has blanks round the equals sign. Evening it out would break
// the comparison. The font face is not ASCII, which is why the tests decode the bytes with
// fromUtf8.
inline constexpr const char *kGridOne =
    "release 8;datawindow(units=0 timer_interval=0 color=16777215 processing=1 print.documentname=\"\" "
    "print.orientation = 0 print.margin.left = 110 print.margin.right = 110 print.margin.top = 96 "
    "print.margin.bottom = 96 print.paper.source = 0 print.paper.size = 0 print.prompt=no print.buttons=no "
    "print.preview.buttons=no grid.lines=1 selected.mouse=no)header(height=72 color=\"536870912\" )"
    "summary(height=0 color=\"536870912\" )footer(height=0 color=\"536870912\" )detail(height=76 "
    "color=\"536870912\" ) table(column=(type=char(255) updatewhereclause=no name=c1 dbname=\"c1\" )  ) "
    "text(band=header alignment=\"2\" text=\"C1\"border=\"6\" color=\"16711680\" x=\"5\" y=\"4\" height=\"64\" "
    "width=\"320\"  name=c1_t  font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  font.family=\"2\" "
    "font.pitch=\"2\" font.charset=\"0\" background.mode=\"2\" background.color=\"12632256\" ) column(band=detail "
    "id=1 alignment=\"1\" tabsequence=10 border=\"2\" color=\"0\" x=\"5\" y=\"4\" height=\"68\" width=\"320\" "
    "format=\"[general]\"  name=c1 edit.limit=0 edit.case=any edit.autoselect=yes edit.autohscroll=yes "
    "edit.AutoVScroll=yes edit.imemode=0 font.face=\"宋体\" font.height=\"-9\" font.weight=\"400\"  "
    "font.family=\"2\" font.pitch=\"2\" font.charset=\"0\" background.mode=\"1\" background.color=\"536870912\" )"
    "htmltable(border=\"1\" cellpadding=\"0\" cellspacing=\"0\" generatecss=\"no\" nowrap=\"yes\") ";

} // namespace rt::dw::fixture
