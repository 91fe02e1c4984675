/*
 * Holds the table of graph types with their two numberings, the rules for series colours, and a
 * text form that stores such colours by series name. Lookups walk the one table and answer -1 or
 * an empty string when nothing fits. In a series as in the text form, a negative colour means that
 * none was set, and the defaults step in only when a colour is read. Functions that take the text
 * parse it afresh on each call; those that change it return a new text.
 */
#include "runtime/ui/graph/graphmodel.h"

#include <QUrl>

namespace rt::graph {

const std::array<TypeInfo, 17> &graphTypes()
{
    // The columns are name, control value and dw value. They drift apart at the end (pie3d is 14
    // and 17), so convert through the lookups rather than by adding one.
    static const std::array<TypeInfo, 17> table = {{
        {"areagraph", 0, 1},
        {"bargraph", 1, 2},
        {"bar3dgraph", 2, 3},
        {"bar3dobjgraph", 3, 4},
        {"barstackgraph", 4, 5},
        {"barstack3dobjgraph", 5, 6},
        {"colgraph", 6, 7},
        {"col3dgraph", 7, 8},
        {"col3dobjgraph", 8, 9},
        {"colstackgraph", 9, 10},
        {"colstack3dobjgraph", 10, 11},
        {"linegraph", 11, 12},
        {"piegraph", 12, 13},
        {"scattergraph", 13, 14},
        {"pie3d", 14, 17},
        {"area3d", 15, 15},
        {"line3d", 16, 16},
    }};
    return table;
}

int controlValueOfName(const QString &name)
{
    for (const TypeInfo &t : graphTypes())
        if (name == QLatin1String(t.name))
            return t.controlValue;
    return -1;
}

int dwValueOfName(const QString &name)
{
    for (const TypeInfo &t : graphTypes())
        if (name == QLatin1String(t.name))
            return t.dwValue;
    return -1;
}

int dwValueOfControl(int controlValue)
{
    for (const TypeInfo &t : graphTypes())
        if (t.controlValue == controlValue)
            return t.dwValue;
    return -1;
}

int controlValueOfDw(int dwValue)
{
    for (const TypeInfo &t : graphTypes())
        if (t.dwValue == dwValue)
            return t.controlValue;
    return -1;
}

QString nameOfControlValue(int controlValue)
{
    for (const TypeInfo &t : graphTypes())
        if (t.controlValue == controlValue)
            return QString::fromLatin1(t.name);
    // Graph::setGraphType relies on this empty answer to refuse a number.
    return QString();
}

int GraphData::seriesIndex(const QString &name) const
{
    for (size_t i = 0; i < series.size(); ++i)
        if (series[i].name == name)
            return int(i);
    return -1;
}

long GraphData::seriesColor(int index, ColorType t) const
{
    // An index outside the list gets the default colours, not an error.
    if (index < 0 || index >= int(series.size()))
        return t == ColorType::Foreground ? defaultForeColor(0) : kDefaultBackColor;
    const Series &s = series[size_t(index)];
    // 0 is black and a valid choice, so the test is for 0 or more and not for non-zero.
    if (t == ColorType::Foreground)
        return s.foreColor >= 0 ? s.foreColor : defaultForeColor(index);
    return s.backColor >= 0 ? s.backColor : kDefaultBackColor;
}

long defaultForeColor(int index)
{
    // Blue, red, green, yellow, magenta, cyan, then darker ones.
    static const long palette[] = {16711680, 255, 65280, 65535, 16711935, 16776960,
                                   8388608,  128, 32768, 32896, 8388736,  8421376};
    const int n = int(sizeof(palette) / sizeof(palette[0]));
    // Wraps in both directions over the 12 colours: 13 gives entry 1, and -1 gives -1 + 12 = 11,
    // where a plain remainder would index before the array.
    return palette[((index % n) + n) % n];
}

namespace {

struct Entry {
    QString name;
    long fore = -1;
    long back = -1;
};

std::vector<Entry> parse(const QString &text)
{
    std::vector<Entry> out;
    // The form is name:fore:back, joined by semicolons. Splitting before decoding is sound because
    // write() percent-encodes names, which turns a ":" or ";" inside a name into %3A or %3B.
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char(':'));
        // A part without exactly three fields is skipped and the rest is still read.
        if (f.size() != 3)
            continue;
        Entry e;
        e.name = QUrl::fromPercentEncoding(f[0].toUtf8());
        bool ok = false;
        const long fore = f[1].toLong(&ok);
        // An empty field fails the conversion and so becomes -1, the reverse of what write() does
        // with a negative colour.
        e.fore = ok ? fore : -1;
        const long back = f[2].toLong(&ok);
        e.back = ok ? back : -1;
        out.push_back(e);
    }
    return out;
}

QString write(const std::vector<Entry> &entries)
{
    QStringList parts;
    // The three values go into a single arg() call, which replaces all markers in one pass. With
    // chained calls the name "a/b", encoded as "a%2Fb", would offer its own "%2" as a marker.
    for (const Entry &e : entries)
        parts << QStringLiteral("%1:%2:%3")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(e.name)),
                          e.fore >= 0 ? QString::number(e.fore) : QString(),
                          e.back >= 0 ? QString::number(e.back) : QString());
    return parts.join(QLatin1Char(';'));
}

} // namespace

QString encodeSeriesColors(const std::vector<Series> &series)
{
    std::vector<Entry> entries;
    // A series that uses both defaults is left out, so later changes to the defaults still reach
    // it.
    for (const Series &s : series)
        if (s.foreColor >= 0 || s.backColor >= 0)
            entries.push_back({s.name, s.foreColor, s.backColor});
    return write(entries);
}

void applySeriesColors(const QString &text, std::vector<Series> &series)
{
    for (const Entry &e : parse(text))
        for (Series &s : series)
            if (s.name == e.name) {
                // An unset colour in the text leaves the series' own in place; entries whose name
                // matches no series have no effect.
                if (e.fore >= 0)
                    s.foreColor = e.fore;
                if (e.back >= 0)
                    s.backColor = e.back;
            }
}

QString withSeriesColor(const QString &text, const QString &name, ColorType t, long color)
{
    std::vector<Entry> entries = parse(text);
    Entry *found = nullptr;
    for (Entry &e : entries)
        if (e.name == name)
            found = &e;
    if (!found) {
        entries.push_back({name, -1, -1});
        // Taken after push_back, which may move the elements and would make an earlier pointer
        // invalid.
        found = &entries.back();
    }
    (t == ColorType::Foreground ? found->fore : found->back) = color;
    // A negative colour is written as an empty field, so passing -1 clears that colour.
    return write(entries);
}

bool seriesColorIn(const QString &text, const QString &name, ColorType t, long &color)
{
    for (const Entry &e : parse(text))
        if (e.name == name) {
            const long v = t == ColorType::Foreground ? e.fore : e.back;
            // An entry may hold only the other colour; the search then goes on, and color stays
            // untouched if nothing is found.
            if (v >= 0) {
                color = v;
                return true;
            }
        }
    return false;
}

} // namespace rt::graph
