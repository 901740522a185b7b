/*
 * Runs one SQL statement at a time directly on the SQLite handle that Qt's driver holds. Prepare
 * compiles it, BindText fills its parameters, Step moves from row to row, and the column methods
 * read the row Step stopped at. FStatement is the shared state: null means nothing is prepared,
 * while FAtEnd keeps a finished statement from running again. Failures leave their reason in
 * FError, which Finish does not clear.
 */
#include "SqlRowReader.h"

#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlDriver>

#include <sqlite3.h>

sqlite3* SqliteHandleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    // The cast below reads the variant's storage as a sqlite3*, which holds only if the variant
    // has exactly that type; another driver's handle ends here.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString SqliteFileOf(const QSqlDatabase& db)
{
    sqlite3* handle = SqliteHandleOf(db);
    const char* file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    return file ? QString::fromUtf8(file) : QString();
}

TSqlRowReader::~TSqlRowReader()
{
    Finish();
}

void TSqlRowReader::Fail(const QString& what)
{
    FError = what;
    // sqlite3_errmsg tells of the connection's latest call, so Fail has to run right after the
    // failing one, while the statement still leads to the connection.
    if (FStatement) {
        if (sqlite3* db = sqlite3_db_handle(FStatement))
            FError += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db));
    }
}

bool TSqlRowReader::Prepare(const QSqlDatabase& db, const QString& sql)
{
    Finish();
    FError.clear();
    sqlite3* handle = SqliteHandleOf(db);
    if (!handle) {
        FError = QStringLiteral("Not an open SQLite connection: ") + db.connectionName();
        return false;
    }
    // The length is in bytes, two per UTF-16 unit. Any text after the first statement is not
    // compiled.
    if (sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * 2), &FStatement, nullptr) != SQLITE_OK) {
        FError = QStringLiteral("SQLite refused the statement \"%1\": %2")
                     .arg(sql, QString::fromUtf8(sqlite3_errmsg(handle)));
        Finish();
        return false;
    }
    // Blank or comment-only SQL compiles without an error but yields no statement.
    if (!FStatement) {
        FError = QStringLiteral("No statement in \"%1\"").arg(sql);
        return false;
    }
    FAtEnd = false;
    return true;
}

bool TSqlRowReader::BindText(int index, QStringView value)
{
    if (!FStatement) {
        FError = QStringLiteral("No statement prepared to bind value %1 to").arg(index);
        return false;
    }
    if (sqlite3_bind_text16(FStatement, index, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        Fail(QStringLiteral("SQLite refused value %1 of the statement").arg(index));
        return false;
    }
    return true;
}

int TSqlRowReader::ColumnCount() const
{
    return FStatement ? sqlite3_column_count(FStatement) : 0;
}

bool TSqlRowReader::Step()
{
    // SQLite would run a statement that has ended once more from its start.
    if (!FStatement || FAtEnd)
        return false;
    const int answer = sqlite3_step(FStatement);
    if (answer == SQLITE_ROW)
        return true;
    FAtEnd = true;
    if (answer != SQLITE_DONE)
        Fail(QStringLiteral("Reading the rows failed"));
    return false;
}

// Needs a current row, that is, a Step that has just returned true.
qint64 TSqlRowReader::ColumnInt64(int column) const
{
    return sqlite3_column_int64(FStatement, column);
}

QStringView TSqlRowReader::ColumnText(int column)
{
    // The text is fetched before its length, since fetching may convert the value to UTF-8 and so
    // set the byte count.
    const auto* bytes = sqlite3_column_text(FStatement, column);
    if (!bytes)
        return QStringView();
    const auto length = static_cast<std::size_t>(sqlite3_column_bytes(FStatement, column));
    if (FBuffer.size() < length)
        FBuffer.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
        // A byte of 0x80 or more means the value is not ASCII, so the whole of it is decoded anew:
        // "né" is bytes 6E C3 A9, stops at the second, and comes back from FSpill as two units.
        if (bytes[i] >= 0x80) {
            FSpill = QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(length));
            return FSpill;
        }
        FBuffer[i] = bytes[i];
    }
    return QStringView(FBuffer.data(), qsizetype(length));
}

// Finalizing a null statement does nothing, so this can be called repeatedly.
void TSqlRowReader::Finish()
{
    sqlite3_finalize(FStatement);
    FStatement = nullptr;
}
