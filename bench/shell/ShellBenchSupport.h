#pragma once

// What the main window's benchmarks share: a program folder of their own
// with its database, and their run inside it.

#include <QtCore/QString>

#include <functional>

class QTreeWidgetItem;
class TFrmMain;

// The program's folders below root, its database made from the schema and
// connected, root the program's folder.
bool MakeProgramSkeleton(const QString& root);

// Registers the study screens and the pictures, points the start page
// nowhere, makes a program folder in a temporary folder (make fills it) and
// runs the benchmarks there; the database is let go of after. 2 when the
// folder could not be made, else what the run returns.
int RunInProgramFolder(int argc, char** argv, const std::function<bool(const QString& root)>& make);

// The program's start around RunInProgramFolder: offscreen unless a platform
// is set, the program's fonts, its memory arenas, its sound system, its
// message for a failure, Qt's translations and the layout font.
int RunAsTheProgram(int argc, char** argv, const std::function<bool(const QString& root)>& make);

// Lets queued work (deferred deletes, the players' news) run for half a
// second, so that a reading comes once a new screen has opened its lesson
// and the old one has gone.
void Settle();

// Shows the main window at 1280 x 800 as the program's main form and lets it
// settle; selects the first lesson of its courseware tree whose name starts
// with name: that item, or null when there is none.
QTreeWidgetItem* ShowMainOnLesson(TFrmMain& main, const QString& name);
