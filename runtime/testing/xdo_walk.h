#pragma once
// Walks by real keys and clicks on an X display: a test program starts
// itself again under xvfb-run, once per walk, and the walk inside drives its
// own window with xdotool, one xdotool run at a time, each started once the
// window shows what the one before did (as a person looks before the next
// step).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

namespace rt::test {

// The screen position of the middle of `r` (in `w`'s coordinates), as
// xdotool's mousemove takes it.
inline QStringList globalCentre(QWidget *w, const QRect &r)
{
    const QPoint p = w->mapToGlobal(r.center());
    return {QString::number(p.x()), QString::number(p.y())};
}

// Why walks by real keys cannot run here, or empty when they can.
inline QString realKeysMissing()
{
    for (const char *tool : {"xvfb-run", "Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("needs Xvfb, xvfb-run and xdotool (scripts/install-deps installs them)");
    return {};
}

// One xdotool run at a time; what it said is kept for a failure's message.
class XdoRunner
{
public:
    XdoRunner() { m_xdo.setProcessChannelMode(QProcess::MergedChannels); }
    bool running() const { return m_xdo.state() != QProcess::NotRunning; }
    void run(const QStringList &args)
    {
        m_said += QString::fromUtf8(m_xdo.readAll());
        m_xdo.start(QStringLiteral("xdotool"), args);
    }
    // Waits for the last run and returns all xdotool said.
    QString finish()
    {
        m_xdo.waitForFinished(10000);
        m_said += QString::fromUtf8(m_xdo.readAll());
        return m_said;
    }

private:
    QProcess m_xdo;
    QString m_said;
};

// xdotool types a Chinese character by mapping it to a spare key for the
// moment of the key press; on a busy machine the program can read the press
// before the new mapping and the character is lost (the X server's race,
// not the program's). A step whose effect has not shown a second after its
// run is tried again, a few times at most: true when it is time to.
class LateRetry
{
public:
    void restart() { m_since.invalidate(); }
    bool operator()()
    {
        if (!m_since.isValid()) {
            m_since.start();
            return false;
        }
        if (m_since.elapsed() < 1000 || m_retries >= 3)
            return false;
        m_since.invalidate();
        ++m_retries;
        return true;
    }

private:
    int m_retries = 0;
    QElapsedTimer m_since;
};

// Runs this test program again under xvfb-run on a screen of `screen`
// ("1024x768x24"), only the tests `filter` names, with `vars` set; the
// child's test must pass and not skip.
inline void runUnderXvfb(const QString &filter, const QString &screen, const std::vector<std::pair<QString, QString>> &vars)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : vars)
        env.insert(name, value);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")),
                {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 ") + screen, QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=") + filter});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test")) && !out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
}

} // namespace rt::test
