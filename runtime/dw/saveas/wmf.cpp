// A Windows metafile of the report's first page, as printed: a placeable
// header (key 0x9AC6CDD7, the page's bounds in pixels at 96 a inch), the
// metafile header and one record per text, line, rectangle and polygon the
// page's painting draws. The page is painted through the renderer into a
// device that records, so the file shows what the print shows. Texts are
// written in the system's code page with a GB2312 font.
#include "runtime/dw/saveas/saveas.h"

#include "runtime/core/strings.h"
#include "runtime/dw/render/renderer.h"
#include "runtime/ui/font.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

#include <algorithm>
#include <cmath>

namespace rt::dw {

namespace {

enum : int {
    kSetBkMode = 0x0102,
    kSetTextAlign = 0x012E,
    kSelectObject = 0x012D,
    kDeleteObject = 0x01F0,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kCreatePen = 0x02FA,
    kCreateFont = 0x02FB,
    kCreateBrush = 0x02FC,
    kRectangle = 0x041B,
    kTextOut = 0x0521,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
};
constexpr int kDpi = 96;
constexpr int kTransparent = 1;
constexpr int kTaBaseline = 24;
constexpr int kGb2312Charset = 134;

// Packs the colour as 0x00BBGGRR, red in the lowest byte: red 255, green 128, blue 0 gives
// 0x000080FF. The top byte stays zero, and callers write the low word first, then the high word.
quint32 colorRef(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

// Coordinates are signed 16-bit words. Clamping pins a far-off point to the edge of the range:
// 40000 becomes 32767, where a bare cast would wrap it to -25536 on the other side of the page.
qint16 clamp16(double v)
{
    return qint16(std::clamp(std::lround(v), -32768L, 32767L));
}

// The records of the metafile, in 16-bit words.
class WmfRecords {
public:
    void record(int function, const std::vector<int> &params)
    {
        // The size counts words and includes its own two words and the function word, hence the 3.
        // A record with two parameters is 5 words long.
        const quint32 size = quint32(3 + params.size());
        m_maxRecord = std::max(m_maxRecord, size);
        le32(size);
        le16(function);
        for (int p : params)
            le16(p);
    }
    // For records that mix words and raw bytes. Bytes are padded to a whole word, as sizes are
    // counted in words: a text of 5 bytes takes 3 words, so a text record is 3 + 1 + 3 + 2 = 9
    // words. The caller passes the unpadded length itself where the record needs it.
    void recordBytes(int function, const std::vector<int> &before, const QByteArray &bytes, const std::vector<int> &after)
    {
        QByteArray b = bytes;
        if (b.size() % 2)
            b.append('\0');
        const quint32 size = quint32(3 + before.size() + b.size() / 2 + after.size());
        m_maxRecord = std::max(m_maxRecord, size);
        le32(size);
        le16(function);
        for (int p : before)
            le16(p);
        m_data.append(b);
        for (int p : after)
            le16(p);
    }
    // Lowest free object slot, as the player numbers them.
    int createSlot()
    {
        // The file never states an object's number; the player derives it from the order of create
        // and delete records. This search must therefore match the player's, and each call must be
        // paired with exactly one create record.
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (!m_slots[i]) {
                m_slots[i] = true;
                return int(i);
            }
        m_slots.push_back(true);
        return int(m_slots.size()) - 1;
    }
    // Writes the delete record and releases the slot together, so that both sides agree on which
    // number is free next.
    void freeSlot(int i)
    {
        record(kDeleteObject, {i});
        m_slots[size_t(i)] = false;
    }
    // The list never shrinks, so its length is the highest number of slots in use at one time,
    // which the metafile header needs.
    int objectCount() const { return int(m_slots.size()); }
    const QByteArray &data() const { return m_data; }
    quint32 maxRecord() const { return m_maxRecord; }

private:
    void le16(int v)
    {
        // Masking also gives negative values their two's complement bytes: -12 is written as F4
        // FF.
        m_data.append(char(v & 0xFF));
        m_data.append(char((v >> 8) & 0xFF));
    }
    void le32(quint32 v)
    {
        le16(int(v & 0xFFFF));
        le16(int(v >> 16));
    }
    QByteArray m_data;
    std::vector<bool> m_slots;
    // Starts at 3 because the closing record, which is written outside this class, is 3 words
    // long.
    quint32 m_maxRecord = 3;
};

// A paint engine that turns what the renderer draws into metafile records.
class WmfEngine : public QPaintEngine {
public:
    // Claiming all features makes QPainter hand over primitives without transforming them first,
    // so the drawing methods have to map points through m_transform themselves. The records and
    // the encoder are held by reference and must outlive the engine.
    WmfEngine(WmfRecords &out, QStringEncoder &enc) : QPaintEngine(QPaintEngine::AllFeatures), m_out(out), m_enc(enc) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Draw calls carry no pen, brush or transform, so the engine keeps its own copies. No record
    // is written here; a pen or brush object is created only when something is drawn with it.
    void updateState(const QPaintEngineState &s) override
    {
        const auto dirty = s.state();
        if (dirty & DirtyTransform)
            m_transform = s.transform();
        if (dirty & DirtyPen)
            m_pen = s.pen();
        if (dirty & DirtyBrush)
            m_brush = s.brush();
        if (dirty & DirtyFont)
            m_font = s.font();
    }

    void drawTextItem(const QPointF &p, const QTextItem &ti) override
    {
        const QString text = ti.text();
        if (text.trimmed().isEmpty())
            return;
        selectFont(ti.font());
        const quint32 color = colorRef(m_pen.color());
        // Text colour is player state, not part of the font, so it is written only when it
        // changes.
        if (color != m_textColor) {
            m_textColor = color;
            m_out.record(kSetTextColor, {int(color & 0xFFFF), int(color >> 16)});
        }
        // Only the baseline start point is mapped. It is the right anchor because writeWmf sets
        // baseline alignment before painting.
        const QPointF at = m_transform.map(p);
        const QByteArray bytes = m_enc.encode(text);
        // The count is the encoded length in bytes, not characters: "张三" counts 4. Position
        // follows the text, y before x.
        m_out.recordBytes(kTextOut, {int(bytes.size())}, bytes, {clamp16(at.y()), clamp16(at.x())});
    }

    void drawLines(const QLineF *lines, int count) override
    {
        if (m_pen.style() == Qt::NoPen)
            return;
        selectPen();
        for (int i = 0; i < count; ++i) {
            const QLineF l = m_transform.map(lines[i]);
            // Parameters stand in reverse order of the usual x, y, here and in the rectangle
            // record, which runs bottom, right, top, left.
            m_out.record(kMoveTo, {clamp16(l.y1()), clamp16(l.x1())});
            m_out.record(kLineTo, {clamp16(l.y2()), clamp16(l.x2())});
        }
    }
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }

    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // A rectangle record can only hold a box parallel to the axes. Under rotation or shear
            // the mapped corners are written as a polygon instead.
            if (!m_transform.isRotating()) {
                const QRectF r = m_transform.mapRect(rects[i]);
                selectPen();
                selectBrush();
                m_out.record(kRectangle, {clamp16(r.bottom()), clamp16(r.right()), clamp16(r.top()), clamp16(r.left())});
            } else {
                const QPolygonF poly = m_transform.map(QPolygonF(rects[i]));
                polygon(poly, kPolygon);
            }
        }
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        QPolygonF poly;
        for (int i = 0; i < count; ++i)
            poly << m_transform.map(points[i]);
        polygon(poly, mode == PolylineMode ? kPolyline : kPolygon);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        QPolygonF poly;
        for (int i = 0; i < count; ++i)
            poly << QPointF(points[i]);
        // The points go on unmapped, since the other overload applies the transform; mapping here
        // too would apply it twice.
        drawPolygon(poly.constData(), int(poly.size()), mode);
    }

    void drawPath(const QPainterPath &path) override
    {
        // The path maps its own points while it is split into polygons, so they arrive at
        // polygon() in page pixels, as that method expects.
        for (const QPolygonF &poly : path.toSubpathPolygons(m_transform))
            polygon(poly, kPolygon);
    }

    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}

private:
    void polygon(const QPolygonF &poly, int function)
    {
        if (poly.size() < 2)
            return;
        selectPen();
        selectBrush();
        // Unlike the other records, points here run x before y, after their count. A triangle
        // gives 1 + 6 parameters, a record of 10 words.
        std::vector<int> params{int(poly.size())};
        for (const QPointF &pt : poly) {
            params.push_back(clamp16(pt.x()));
            params.push_back(clamp16(pt.y()));
        }
        m_out.record(function, params);
    }

    void selectFont(const QFont &f)
    {
        // pixelSize() is -1 for a font set in points, which is then converted at 96 dots an inch:
        // 9 points become 9 * 96 / 72 = 12 pixels.
        const int height = f.pixelSize() > 0 ? f.pixelSize() : int(std::lround(f.pointSizeF() * kDpi / 72.0));
        QByteArray face = m_enc.encode(rt::systemFontFace(f.family()));
        // The face name field holds 32 bytes, and the terminating zero appended below takes the
        // last.
        face = cutAnsi(face, 31);
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                .arg(height)
                                .arg(int(f.weight()))
                                .arg(f.italic())
                                .arg(f.underline())
                                .arg(f.strikeOut())
                                .arg(QString::fromLatin1(face.toHex()));
        // Without this check every text item would create a font object. The key covers each value
        // that varies in the record, so a new one has to be added to both.
        if (key == m_fontKey)
            return;
        m_fontKey = key;
        QByteArray tail;
        tail.append(char(f.italic() ? 1 : 0));
        tail.append(char(f.underline() ? 1 : 0));
        tail.append(char(f.strikeOut() ? 1 : 0));
        tail.append(char(kGb2312Charset));
        tail.append(char(0));   // out precision
        tail.append(char(0));   // clip precision
        tail.append(char(0));   // quality
        tail.append(char(0));   // pitch and family
        tail.append(face);
        tail.append('\0');
        const int slot = m_out.createSlot();
        // A negative height asks for the character height, without the internal leading that a
        // positive cell height would include.
        m_out.recordBytes(kCreateFont, {-height, 0, 0, 0, int(f.weight())}, tail, {});
        swapIn(slot, m_fontSlot);
    }

    void selectPen()
    {
        const bool none = m_pen.style() == Qt::NoPen;
        // Style 5 is the null pen. It still has to be selected, because a filled shape without an
        // outline would otherwise be framed with the pen used before.
        const int style = none ? 5 : m_pen.style() == Qt::DashLine ? 1 : m_pen.style() == Qt::DotLine ? 2 : 0;
        // At least one pixel wide, so a Qt pen of width 0, which means a hairline, is written as
        // 1.
        const int width = none ? 0 : std::max(1, int(std::lround(m_pen.widthF())));
        const quint32 color = colorRef(m_pen.color());
        const QString key = QStringLiteral("%1|%2|%3").arg(style).arg(width).arg(color);
        if (key == m_penKey)
            return;
        m_penKey = key;
        const int slot = m_out.createSlot();
        m_out.record(kCreatePen, {style, width, 0, int(color & 0xFFFF), int(color >> 16)});
        swapIn(slot, m_penSlot);
    }

    void selectBrush()
    {
        // A metafile colour has no alpha, so a fully transparent brush is written as the null
        // brush, style 1. All such brushes share one key, whatever their colour.
        const bool none = m_brush.style() == Qt::NoBrush || m_brush.color().alpha() == 0;
        const quint32 color = colorRef(m_brush.color());
        const QString key = none ? QStringLiteral("none") : QString::number(color);
        if (key == m_brushKey)
            return;
        m_brushKey = key;
        const int slot = m_out.createSlot();
        m_out.record(kCreateBrush, {none ? 1 : 0, int(color & 0xFFFF), int(color >> 16), 0});
        swapIn(slot, m_brushSlot);
    }

    // Selects the new object, then lets the one it replaces go.
    void swapIn(int slot, int &current)
    {
        // The order matters: an object still selected must not be deleted. The new object thus
        // needs a slot while the old one holds its own. If the first pen has slot 0 and a brush
        // slot 1, the second pen takes 2 and frees 0, and the third takes 0 again.
        m_out.record(kSelectObject, {slot});
        if (current >= 0)
            m_out.freeSlot(current);
        current = slot;
    }

    WmfRecords &m_out;
    QStringEncoder &m_enc;
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
    QString m_fontKey, m_penKey, m_brushKey;
    int m_fontSlot = -1, m_penSlot = -1, m_brushSlot = -1;
    // No colour from colorRef has its top byte set, so the first text always writes its colour,
    // even black.
    quint32 m_textColor = 0xFFFFFFFF;
};

class WmfDevice : public QPaintDevice {
public:
    WmfDevice(WmfEngine &engine, QSize size) : m_engine(engine), m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Pixels to millimetres in whole numbers, 25.4 to the inch: 794 pixels give 794 * 254 /
        // 960 = 210.
        case PdmWidthMM: return m_size.width() * 254 / (kDpi * 10);
        case PdmHeightMM: return m_size.height() * 254 / (kDpi * 10);
        case PdmNumColors: return 0x7FFFFFFF;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return kDpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    WmfEngine &m_engine;
    QSize m_size;
};

} // namespace

bool writeWmf(DWBase &dw, QIODevice &out, bool, QString &error)
{
    const Definition *def = dw.definition();
    if (!def) {
        error = QStringLiteral("没有数据窗口对象。");
        return false;
    }
    render::Renderer renderer(dw.exprContext());
    renderer.setPrintSettings(render::PrintSettings::fromDefinition(*def));
    renderer.setDefinition(def);
    const QSizeF paper = renderer.paperSize();
    const QSize size(int(std::ceil(paper.width())), int(std::ceil(paper.height())));
    // The extent is written as signed 16-bit words, so 32767 pixels is the largest side that fits.
    if (size.isEmpty() || size.width() > 32767 || size.height() > 32767) {
        error = QStringLiteral("The page cannot be drawn as a metafile.");
        return false;
    }

    WmfRecords rec;
    // These records must come before the painting. The window matches the page in pixels, so one
    // unit is one pixel and the engine's coordinates need no scaling.
    rec.record(kSetWindowOrg, {0, 0});
    rec.record(kSetWindowExt, {size.height(), size.width()});
    rec.record(kSetBkMode, {kTransparent});
    rec.record(kSetTextAlign, {kTaBaseline});
    QStringEncoder enc(rt::ansiCodec().constData());
    {
        // The painter refers to the device and the device to the engine, so they are declared in
        // that order and painting ends before either goes away.
        WmfEngine engine(rec, enc);
        WmfDevice device(engine, size);
        QPainter p(&device);
        render::PaintOptions opt;
        opt.printing = true;
        opt.gridLines = renderer.layout().gridLinesInPrint();
        renderer.paintPage(p, 1, opt);
        p.end();
    }

    const QByteArray &body = rec.data();
    // File size in words: 9 for the metafile header, the records, and 3 for the closing record.
    // The 22 bytes of the placeable header do not count.
    const quint32 words = quint32(9 + body.size() / 2 + 3);
    SaveOutput o(out, error);
    // placeable header
    QByteArray head;
    // The placeable header is collected in its own buffer because its checksum is computed from
    // the bytes already there.
    auto le16 = [&head](int v) {
        head.append(char(v & 0xFF));
        head.append(char((v >> 8) & 0xFF));
    };
    le16(0xCDD7);
    le16(0x9AC6);
    le16(0);   // handle
    le16(0);
    le16(0);
    le16(size.width());
    le16(size.height());
    le16(kDpi);
    le16(0);   // reserved
    le16(0);
    quint16 sum = 0;
    // The checksum is the XOR of the ten words before it, read back low byte first.
    for (int i = 0; i < 10; ++i)
        sum ^= quint16(uchar(head[2 * i]) | (uchar(head[2 * i + 1]) << 8));
    le16(sum);
    o.bytes(head);
    // metafile header
    o.le16(1);        // in memory
    o.le16(9);        // header words
    o.le16(0x0300);   // version
    o.le32(words);
    // The object count and the largest record are known only after painting, which is why the body
    // is recorded in memory before any header is written.
    o.le16(std::max(1, rec.objectCount()));
    o.le32(rec.maxRecord());
    o.le16(0);
    o.bytes(body);
    // end of file
    o.le32(3);
    o.le16(0);
    return o.finish();
}

} // namespace rt::dw
