// The transaction when its embedded database file was replaced under it.
#include "runtime/sql/transaction_p.h"

#include "runtime/sql/embedded_use.h"

namespace rt {

using namespace txn;

bool Transaction::followReplacedFile()
{
    if (m_engine != Engine::SQLite || !m_connected)
        return false;
    sqlite3 *h = driverHandle<sqlite3>(database(), {"sqlite3*"});
    int moved = 0;
    if (!h || sqlite3_file_control(h, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved)
        return false;
    // The old file is gone: what was done on it is lost with it. The
    // connection goes to the file that now has the database's name.
    const bool pending = m_inTransaction;
    {
        QSqlDatabase db = database();
        if (engineInTransaction())
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_use.reset();
    m_connected = false;
    endTransaction();
    const bool again = connect() == 0;
    if (again)
        ++m_reconnects;
    QString text = QStringLiteral("数据库文件已被替换（另一台工作站恢复了数据库）");
    text += again ? QStringLiteral("，程序已重新连接到新的数据库") : QStringLiteral("，不能重新连接：") + SQLErrText;
    if (pending)
        text += QStringLiteral("；没有保存的修改已经丢失");
    text += QStringLiteral("。请重新操作。");
    setError(SQLITE_READONLY_DBMOVED, text);
    return true;
}

} // namespace rt
