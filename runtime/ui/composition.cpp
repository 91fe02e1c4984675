#include "runtime/ui/composition.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QString>
#include <QVariant>

namespace rt {

namespace {

// The one composition open: an input method composes in the focus object
// only.
struct Open {
    QPointer<QObject> in;   // the object the pre-edit was sent to
    QString preedit;
    QString tookOut;        // the selected text the composition replaced
};

Open composition;
bool committing = false;

// A composition given up with nothing put in its place: the text it took
// out is given back before a command reads the editor or the focus leaves
// it, unless something was put in meanwhile. Not at once: some input
// methods end a composition by an empty pre-edit and then send what they
// commit.
struct GivenUp {
    QPointer<QObject> in;
    QString tookOut;
    QVariant textThen;   // the editor's text as the composition ended
};

GivenUp givenUp;

bool within(const QObject *o, const QObject *outer)
{
    for (; o; o = o->parent())
        if (o == outer)
            return true;
    return false;
}

// A box and the line inside it (a number box hands what its input method
// sends to its line) are one editor.
bool sameEditor(const QObject *a, const QObject *b)
{
    return a && b && (within(a, b) || within(b, a));
}

// What an editor answers an input method about itself.
QVariant asked(QObject *o, Qt::InputMethodQuery what)
{
    QInputMethodQueryEvent query(what);
    QCoreApplication::sendEvent(o, &query);
    return query.value(what);
}

bool openIn(const QObject *editor)
{
    return composition.in && !composition.preedit.isEmpty() && (!editor || within(composition.in, editor));
}

class CompositionWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::InputMethod: {
            auto *ime = static_cast<QInputMethodEvent *>(e);
            const QString preedit = ime->preeditString();
            if (!ime->commitString().isEmpty() && sameEditor(givenUp.in, o))
                givenUp = GivenUp{};   // something put in after all
            if (!preedit.isEmpty()) {
                if (!sameEditor(composition.in, o)) {
                    // Begun: the editor drops its selected text as it
                    // takes the pre-edit (or begun again where one was
                    // just given up, over the text that one took out).
                    QString tookOut = asked(o, Qt::ImCurrentSelection).toString();
                    if (tookOut.isEmpty() && sameEditor(givenUp.in, o) && asked(o, Qt::ImSurroundingText) == givenUp.textThen)
                        tookOut = givenUp.tookOut;
                    if (sameEditor(givenUp.in, o))
                        givenUp = GivenUp{};
                    composition = Open{o, preedit, tookOut};
                } else {
                    composition.preedit = preedit;
                    if (!ime->commitString().isEmpty())
                        composition.tookOut.clear();   // a part put in its place
                }
            } else if (!composition.in || sameEditor(composition.in, o)) {
                if (composition.in && ime->commitString().isEmpty() && ime->replacementLength() == 0
                    && !composition.tookOut.isEmpty())
                    givenUp = GivenUp{composition.in, composition.tookOut, asked(o, Qt::ImSurroundingText)};
                composition = Open{};   // committed or given up
            }
            break;
        }
        case QEvent::FocusAboutToChange: {
            // As the input method is asked when the focus moves (not when a
            // popup of the editor's own takes it for a moment).
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(e)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason)
                commitComposition(o);
            break;
        }
        default:
            break;
        }
        return false;
    }
};

void watch()
{
    static bool watching = false;
    if (watching || !QCoreApplication::instance())
        return;
    watching = true;
    QCoreApplication::instance()->installEventFilter(new CompositionWatch(QCoreApplication::instance()));
}

// Watched from the application's start, before any input method speaks.
Q_COREAPP_STARTUP_FUNCTION(watch)

bool isFocusObject(const QObject *o)
{
    const QObject *focus = QGuiApplication::focusObject();
    return focus && (focus == o || within(focus, o));
}

// Puts back into `in` the text a composition took out, as the person's
// own input (through the editor's checks).
void putBack(QObject *in, const QString &text)
{
    QInputMethodEvent back;
    back.setCommitString(text);
    QCoreApplication::sendEvent(in, &back);
}

// Gives back the text of a composition given up in `editor` (anywhere
// with none given), when nothing was put in since. True when it did.
bool giveBack(QObject *editor)
{
    if (!givenUp.in || (editor && !within(givenUp.in, editor)))
        return false;
    const GivenUp g = givenUp;
    givenUp = GivenUp{};
    if (asked(g.in, Qt::ImSurroundingText) != g.textThen)
        return false;
    putBack(g.in, g.tookOut);
    return true;
}

} // namespace

bool commitComposition(QObject *editor)
{
    watch();
    if (committing)
        return false;
    QScopedValueRollback<bool> guard(committing, true);
    if (!openIn(editor))
        return giveBack(editor);
    const QPointer<QObject> in = composition.in;
    const QString tookOut = composition.tookOut;
    const QVariant before = asked(in, Qt::ImSurroundingText);
    // The input method commits what it composes in the focus object.
    if (isFocusObject(in))
        QGuiApplication::inputMethod()->commit();
    // What it left open, the editor takes from its pre-edit.
    if (in && composition.in == in && !composition.preedit.isEmpty()) {
        QInputMethodEvent commit;
        commit.setCommitString(composition.preedit);
        composition = Open{};
        QCoreApplication::sendEvent(in, &commit);
        if (in && isFocusObject(in))
            QGuiApplication::inputMethod()->reset();
    }
    // The editor refused what was committed (too long for it, a line
    // break in a line): the text the composition took out comes back.
    if (in && !tookOut.isEmpty() && asked(in, Qt::ImSurroundingText) == before)
        putBack(in, tookOut);
    return true;
}

void dropComposition(QObject *editor)
{
    watch();
    if (committing || !editor)
        return;
    if (givenUp.in && within(givenUp.in, editor))
        givenUp = GivenUp{};   // the program's text replaces it
    if (!openIn(editor))
        return;
    QScopedValueRollback<bool> guard(committing, true);
    const QPointer<QObject> in = composition.in;
    composition = Open{};
    QInputMethodEvent end;   // no pre-edit, nothing committed
    QCoreApplication::sendEvent(in, &end);
    if (in && isFocusObject(in))
        QGuiApplication::inputMethod()->reset();
}

bool composing(const QObject *editor) { return openIn(editor); }

bool committingComposition() { return committing; }

} // namespace rt
