#pragma once

#include <QtCore/QString>

// A private folder "<parent><prefix>XXXXXX" for one piece of work (the
// unpacking of a lesson), removed with what it holds when the work ends.
// The work holds a lock on it while it runs, which the system lets go when
// the process ends however it ends: RemoveLeftOvers removes each such folder
// that nobody holds, what a killed run left. A folder another run (of this
// or another process) holds is never touched. Making a folder and taking its
// lock happen under a lock of the parent folder itself, as the clearing
// does, so that no clearing meets a folder that is made but not held yet.
//
// The locks are for tidiness only. A file system that refuses them (NFS and
// some FUSE mounts answer ENOLCK, EBADF or EOPNOTSUPP) still gets its work
// folder, without a lock, named "<parent><prefix>unheld-XXXXXX": no clearing
// takes such a folder, since it cannot tell a left-over from a folder in
// use, and locks may be refused to one run and granted to another (a
// passing ENOLCK, two NFS clients with different lock options sharing a
// program folder). A clearing where the parent's lock is refused removes
// nothing.
class TWorkFolder {
public:
    // parent ends in '/'.
    TWorkFolder(const QString& parent, const QString& prefix);
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    // False when the folder could not be made.
    bool IsValid() const { return !FPath.isEmpty(); }
    QString Path() const { return FPath; }
    QString FilePath(const QString& name) const { return FPath + u'/' + name; }

    // Removes the folders prefix* of parent that no run holds: each is locked
    // before it goes, so that one a run holds stays. Folders made without a
    // lock stay too.
    static void RemoveLeftOvers(const QString& parent, const QString& prefix);

private:
    QString FPath;
    int FLock = -1;  // the descriptor that holds the folder's lock; -1: none
};
