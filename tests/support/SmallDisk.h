#pragma once

// Disks a user meets full or read-only, made for a test in a mount namespace
// of its own (nothing of it reaches the machine's mounts): a small tmpfs
// mounted on a folder of the test's.
//
// A test whose writes run on threads it does not make (an encoder's worker)
// runs in a child process whose every thread shares such a namespace
// (RunInOwnMountNamespace); elsewhere the disk is seen by the calling thread
// only (and by the threads it starts afterwards).

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// A tmpfs of kib KiB on folder while the object lives.
class TSmallDisk {
public:
    TSmallDisk(const QString& folder, int kib);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    // False where the system allows no such namespace or mount; nothing
    // changed then.
    bool Active() const { return FActive; }
    // Why it could not be made (when not active).
    QString Refusal() const { return FRefusal; }
    // The bytes a write may still take there.
    qint64 FreeBytes() const;
    // Fills the disk with a file of its own until bytes are left free (to a
    // page): false when less is free already or the file cannot be written.
    bool LeaveFree(qint64 bytes);
    // Makes the disk read-only, as it is: false when it cannot be.
    bool MakeReadOnly();

private:
    QString FFolder;
    int FOldNamespace = -1;  // the thread's namespace before (thread mode)
    bool FMounted = false;
    bool FActive = false;
    QString FRefusal;
};

// Whether this process runs in a mount namespace of its own made by
// RunInOwnMountNamespace.
bool InOwnMountNamespace();

enum class TChildTestResult { Passed, Failed, NotAllowed };

// Runs the test cases of this program that filter (a --gtest_filter value)
// selects in a child process with a mount namespace of its own, and waits
// for it; output gets what the child printed. NotAllowed where the system
// allows no such namespace (the child then never ran).
TChildTestResult RunInOwnMountNamespace(const QString& filter, QString& output);
