/*
 * Asks for a printer's user name and password and hands them back through the two reference
 * parameters, which are written only on acceptance. Both ways of asking use the same text: under
 * test it is recorded and a scripted answer is taken, otherwise it heads a modal dialog whose
 * exec() blocks until the user closes it.
 */
#include "runtime/ui/credentialsdialog.h"

#include "runtime/testing/print_hooks.h"
#include "runtime/testing/ui_hooks.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rt {

namespace {

QString askText(const QString &printer, bool again)
{
    QString text = QStringLiteral("打印机 %1 需要用户名和密码").arg(printer);
    if (again)
        text += QStringLiteral("\n刚才的用户名或密码不对，请重新输入");
    return text;
}

} // namespace

bool askCredentials(QWidget *parent, const QString &printer, bool again, QString &user, QString &password)
{
    const QString text = askText(printer, again);
    // This path returns before a widget is made; with no scripted answer left it ends as a cancel.
    if (test::active()) {
        test::recordCredentialsDialog(text);
        test::CredentialsAnswer a;
        if (!test::takeCredentialsAnswer(a) || !a.ok)
            return false;
        user = a.user;
        password = a.password;
        return true;
    }
    // Widgets need a QApplication: with a plain QCoreApplication, or none, the request counts as
    // cancelled.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    QDialog box(parent);
    box.setObjectName(QStringLiteral("printerCredentials"));
    box.setWindowTitle(QStringLiteral("打印"));
    box.setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(text, &box));
    auto *form = new QFormLayout;
    auto *name = new QLineEdit(user, &box);
    // Starts empty even if the caller passed a password; only the name is prefilled.
    auto *secret = new QLineEdit(&box);
    secret->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("用户名："), name);
    form->addRow(QStringLiteral("密码："), secret);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(&box);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    (user.isEmpty() ? name : secret)->setFocus();
    if (box.exec() != QDialog::Accepted)
        return false;
    user = name->text();
    password = secret->text();
    return true;
}

} // namespace rt
