/*
 * Builds an SQLite database file from an SQL script. The script is cut into single statements,
 * which run inside one transaction on a temporary file, and only a finished file is renamed over
 * the target. Each stage starts only when the one before it succeeded, and a failure passes its
 * reason back through the optional error text.
 */
#include "DatabaseSchema.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <atomic>
#include <cstdio>

// Scans the script once, collecting characters in current until a semicolon outside quotes and
// comments ends the statement. Each branch moves i past what it consumed, so a semicolon inside a
// quote or comment never reaches the flush branch.
QStringList SplitSqlStatements(const QString& script)
{
    QStringList statements;
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    auto flush = [&]() {
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
        current.clear();
    };
    while (i < n) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        if (c == u'-' && next == u'-') {
            while (i < n && script.at(i) != u'\n')
                ++i;
            current += u' ';
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            // A block comment that is never closed swallows the rest of the script.
            i = end < 0 ? n : end + 2;
            current += u' ';
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A quoted text or name, copied whole; a doubled quote stays inside.
            const QChar close = c == u'[' ? QChar(u']') : c;
            current += c;
            ++i;
            while (i < n) {
                const QChar q = script.at(i);
                current += q;
                ++i;
                if (q == close) {
                    // In 'it''s' the second quote is followed by another, so both are copied and
                    // the text goes on to the last quote. A square bracket has no such doubling
                    // here and closes at the first ].
                    if (close != u']' && i < n && script.at(i) == close) {
                        current += close;
                        ++i;
                        continue;
                    }
                    break;
                }
            }
        } else if (c == u';') {
            flush();
            ++i;
        } else {
            current += c;
            ++i;
        }
    }
    // The last statement may lack its semicolon.
    flush();
    return statements;
}

namespace {

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString NewConnectionName()
{
    // Qt keeps connections by name, and adding a name again replaces the earlier connection, so
    // each call takes a fresh number.
    static std::atomic<int> counter{0};
    return QStringLiteral("PiboMakeDatabase%1").arg(++counter);
}

// Runs the statements on a new SQLite file; the connection is gone afterwards.
bool RunScript(const QString& file, const QStringList& statements, QString* error)
{
    const QString name = NewConnectionName();
    bool ok = false;
    {
        // db and the queries live in this inner block because removeDatabase() must run after the
        // last object using the connection is gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open()) {
            SetError(error, QStringLiteral("cannot create %1: %2").arg(file, db.lastError().text()));
        } else if (!db.transaction()) {
            SetError(error, QStringLiteral("cannot begin a transaction: %1").arg(db.lastError().text()));
        } else {
            ok = true;
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                if (!query.exec(statement)) {
                    SetError(error, QStringLiteral("statement failed: %1\n%2")
                                        .arg(query.lastError().text(), statement));
                    ok = false;
                    break;
                }
            }
            if (ok && !db.commit()) {
                SetError(error, QStringLiteral("cannot commit: %1").arg(db.lastError().text()));
                ok = false;
            }
            // Reached after a failed statement and after a failed commit alike.
            if (!ok)
                db.rollback();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}  // namespace

bool CreateDatabaseFromSchema(const QString& schemaFile, const QString& databaseFile, QString* error)
{
    QFile schema(schemaFile);
    if (!schema.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("cannot read %1: %2").arg(schemaFile, schema.errorString()));
        return false;
    }
    const QStringList statements = SplitSqlStatements(QString::fromUtf8(schema.readAll()));
    if (statements.isEmpty()) {
        SetError(error, QStringLiteral("%1 holds no statement").arg(schemaFile));
        return false;
    }

    const QFileInfo target(databaseFile);
    if (!QDir().mkpath(target.absolutePath())) {
        SetError(error, QStringLiteral("cannot create the folder %1").arg(target.absolutePath()));
        return false;
    }
    const QString temp = target.absoluteFilePath() + QStringLiteral(".new");
    // A leftover from an interrupted run would already hold tables, and the script's CREATE
    // statements would fail on it.
    QFile::remove(temp);
    if (!RunScript(temp, statements, error)) {
        QFile::remove(temp);
        return false;
    }
    // rename() replaces an existing target in one step.
    if (std::rename(QFile::encodeName(temp).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        SetError(error, QStringLiteral("cannot move %1 into place").arg(temp));
        QFile::remove(temp);
        return false;
    }
    return true;
}
