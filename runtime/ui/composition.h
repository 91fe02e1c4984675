#pragma once
// What an input method is still composing in an editor of the program: a
// pre-edit (pinyin being spelled, full-width digits not yet confirmed) that
// is not yet part of the editor's text. An editor over selected text has
// dropped that text already when the composition began. A command given by
// something that takes no focus (a picture, a menu item, an access key, the
// default button, the navigation bar, closing the window) never makes the
// input method commit it, so the command would read the editor without it.
// Before a command reads an editor, what is composed there is committed as
// the input method commits it on a change of focus; a change of focus
// commits it too.
//
// The input method is asked first (QInputMethod::commit()); a composition it
// leaves open is committed from the pre-edit the editor was given, and the
// input method is told to start afresh.
//
// A composition that ends with nothing put in its place gives back the
// selected text it took out, as a refused key leaves the selection: one
// committed for a command and refused by the editor at once; one given up
// by the person (an empty pre-edit) before a command reads the editor or
// the focus leaves it, if nothing was put in since.

class QObject;

namespace rt {

// Commits the composition open in `editor` (in it or in a widget inside
// it); with no editor given, the one open anywhere. True when there was one
// (or the text of one given up was given back).
bool commitComposition(QObject *editor = nullptr);

// Gives up the composition open in `editor` without committing it (the
// editor is given to another cell or closed by the program): the pre-edit
// leaves the editor and the input method starts afresh.
void dropComposition(QObject *editor);

// Whether a composition is open in `editor` (anywhere with none given).
bool composing(const QObject *editor = nullptr);

// True while a composition is committed or given up for a command or a
// change of focus: what the editor takes then is part of that action, not
// an action of the person's own.
bool committingComposition();

} // namespace rt
