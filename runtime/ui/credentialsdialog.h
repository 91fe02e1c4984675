#pragma once
// The dialog that asks for the user name and password a printer (its print
// server) wants before it takes a job: 确定 and 取消. In tests the answers
// come from rt::test::answerCredentialsDialog (none left: 取消).

#include <QString>

class QWidget;

namespace rt {

// Asks for the name and password for `printer`; `again` says the last ones
// were not taken. True with them when the user pressed 确定.
bool askCredentials(QWidget *parent, const QString &printer, bool again, QString &user, QString &password);

} // namespace rt
