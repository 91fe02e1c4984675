/*
 * Shows a message box and answers the number of the button pressed, counted from 1 in the order
 * the buttons are added. Under a test no dialog appears: the answer comes from the test's script
 * or falls back to the default button, and the call is recorded. Otherwise a modal QMessageBox is
 * built over the active window, widened to fit its title, and its clicked button is turned back
 * into a number.
 */
#include "runtime/ui/messagebox.h"

#include "runtime/testing/ui_hooks.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QMessageBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QPushButton>

namespace rt {

namespace {
QString iconName(MessageIcon i)
{
    switch (i) {
    case Information: return QStringLiteral("Information!");
    case Exclamation: return QStringLiteral("Exclamation!");
    case Question: return QStringLiteral("Question!");
    case StopSign: return QStringLiteral("StopSign!");
    }
    // Reached by a value outside the enumeration; the name is used in a failure message, where it
    // is then empty.
    return QString();
}
} // namespace

// The width of the title in bold plus a margin that grows with the font: a font height of 17 adds
// 4 * (17 + 8) = 100 pixels.
int titleWidth(const QString &title)
{
    // Window managers draw titles in a bold face of about the desktop's size.
    QFont f = QApplication::font();
    f.setBold(true);
    const QFontMetrics fm(f);
    return fm.horizontalAdvance(title) + 4 * (fm.height() + 8);
}

int messageBox(const QString &title, const QString &text, MessageIcon icon, MessageButtons buttons, int defaultButton)
{
    const int count = buttons == YesNoCancel ? 3 : buttons == YesNo ? 2 : 1;
    // A default outside the buttons present falls back to the first: 3 with YesNo gives 1.
    const int def = defaultButton >= 1 && defaultButton <= count ? defaultButton : 1;
    if (test::active()) {
        test::MessageBoxRecord r;
        r.title = title;
        r.text = text;
        r.icon = icon;
        r.buttons = buttons;
        r.defaultButton = def;
        int answer = 0;
        if (test::takeMessageBoxAnswer(answer)) {
            r.scripted = true;
            // A scripted answer the box could not give, such as 3 for YesNo, is reported and
            // replaced by the default, so the caller never receives a number without a button.
            if (answer < 1 || answer > count) {
                test::reportFailure(QStringLiteral("scripted answer %1 for a message box with %2 button(s): \"%3\" / \"%4\"")
                                        .arg(answer)
                                        .arg(count)
                                        .arg(title, text));
                answer = def;
            }
        } else {
            answer = def;
            // Without a script the default button answers in either case; a strict test is also
            // told of the box.
            if (test::strict())
                test::reportFailure(QStringLiteral("unexpected message box (%1) \"%2\": \"%3\"").arg(iconName(icon), title, text));
        }
        r.answer = answer;
        test::recordMessageBox(r);
        return answer;
    }

    Window *owner = activeWindow();
    // A hidden window is not used as the parent; the box then stands on its own.
    QMessageBox box(owner && owner->widget() && owner->widget()->isVisible() ? owner->widget() : nullptr);
    box.setWindowTitle(title);
    box.setText(text);
    // Keeps Qt from reading text that looks like markup as rich text; it is shown as written.
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case Information: box.setIcon(QMessageBox::Information); break;
    case Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case StopSign: box.setIcon(QMessageBox::Critical); break;
    }
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
    QPushButton *third = nullptr;
    if (buttons == YesNoCancel) {
        first = box.addButton(QMessageBox::Yes);
        second = box.addButton(QMessageBox::No);
        third = box.addButton(QMessageBox::Cancel);
        // Escape and closing the box count as this button: Cancel here, No for YesNo, and OK when
        // it stands alone.
        box.setEscapeButton(third);
    } else if (buttons == YesNo) {
        first = box.addButton(QMessageBox::Yes);
        second = box.addButton(QMessageBox::No);
        box.setEscapeButton(second);
    } else {
        first = box.addButton(QMessageBox::Ok);
        box.setEscapeButton(first);
    }
    box.setDefaultButton(def == 3 && third ? third : def == 2 && second ? second : first);
    // A short message would make the box narrower than its title: the
    // window manager would cut the title ("Mo...软件").
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.exec();
    // The null checks on third and second keep a null clickedButton() from matching a button this
    // box does not have. Whatever is neither of the two answers 1.
    if (third && box.clickedButton() == third)
        return 3;
    return box.clickedButton() == second && second ? 2 : 1;
}

} // namespace rt
