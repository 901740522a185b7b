#include "WholeFile.h"

#include <QtCore/QSaveFile>

bool CommitWholeFile(QSaveFile& file)
{
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(bytes) == bytes.size();
    if (ok)
        ok = CommitWholeFile(file);
    else
        file.cancelWriting();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}
