// A process that rewrites an archive, for the tests that kill it on the way.
//
//   zip_kill_child <archive> <entry> <exit|wait|none> <file>...
//
// Zips the files into the existing archive (updating it). It writes "go" on
// its output when the rewrite begins. With "exit" it ends at once, without
// cleaning up, after the entry-th file was written into the new archive;
// with "wait" it writes "waiting" there and goes on when a line comes in.
// Exit code 0: the archive was rewritten; 1: the rewrite failed; 2: wrong
// arguments; 3: ended at the entry.

#include "ArcZip.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5)
        return 2;
    const int stopAt = args[2].toInt();
    const QString action = args[3];
    try {
        TArcZip zip;
        zip.SetZipName(args[1]);
        zip.FilesList() << args.mid(4);
        int written = 0;
        zip.OnEndZip = [&](TArcZip*, const QString&, int64_t, int64_t, int64_t) {
            if (++written != stopAt)
                return;
            if (action == QLatin1String("exit"))
                _exit(3);
            if (action == QLatin1String("wait")) {
                std::fputs("waiting\n", stdout);
                std::fflush(stdout);
                std::getchar();
            }
        };
        std::fputs("go\n", stdout);
        std::fflush(stdout);
        return zip.Zip() == static_cast<int>(args.size() - 4) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}
