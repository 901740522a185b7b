#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <vector>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// The SQLite handle under db, a connection of Qt's SQLite driver; null when
// db is not open or of another driver.
sqlite3* SqliteHandleOf(const QSqlDatabase& db);
// The file of db's main database (an absolute path); empty when db is no
// open SQLite connection or its database is in memory.
QString SqliteFileOf(const QSqlDatabase& db);

// The rows of one query read straight from the SQLite handle under a
// connection of Qt's SQLite driver, so that no value is made twice on its way
// to the caller (Qt's query makes a QVariant of each). Prepare, bind the
// statement's values, then Step through its rows; the statement is finalized
// by Finish or the destructor. A step that fails reads as the end of the
// rows, with Error() saying why.
class TSqlRowReader {
public:
    TSqlRowReader() = default;
    ~TSqlRowReader();
    TSqlRowReader(const TSqlRowReader&) = delete;
    TSqlRowReader& operator=(const TSqlRowReader&) = delete;

    // Prepares sql on db's SQLite handle, finalizing any statement before.
    // False, with Error() set and nothing prepared, when db is not an open
    // connection of Qt's SQLite driver or SQLite refuses the statement.
    bool Prepare(const QSqlDatabase& db, const QString& sql);
    // Binds value to the statement's parameter at index (from 1), copied.
    // False, with Error() set, when nothing is prepared or SQLite refuses it.
    bool BindText(int index, QStringView value);
    bool Prepared() const { return FStatement != nullptr; }
    // The number of values a row of the prepared statement has.
    int ColumnCount() const;
    // Moves to the next row: false at the end of the rows or on failure
    // (Error() then set), and from then on.
    bool Step();
    // Value column (from 0) of the current row as a 64-bit integer, as SQLite
    // converts it (NULL is 0).
    qint64 ColumnInt64(int column) const;
    // Value column of the current row as text, as SQLite gives it (numbers in
    // decimal); a null view for NULL. Valid until the next call of ColumnText
    // or Step: plain ASCII is widened into a buffer kept between rows.
    QStringView ColumnText(int column);
    // Finalizes the statement; the reader can be prepared again.
    void Finish();
    // Why the last Prepare, BindText or Step failed; empty when none did.
    const QString& Error() const { return FError; }

private:
    void Fail(const QString& what);

    sqlite3_stmt* FStatement = nullptr;
    bool FAtEnd = false;
    QString FError;
    std::vector<char16_t> FBuffer = std::vector<char16_t>(256);
    QString FSpill;
};
