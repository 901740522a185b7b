/*
 * Stores and reads the program's records in SQLite, and keeps the hot keys and the courseware tree
 * in step with them. The record routines build an SQL text and bound values and hand them to
 * Execute or RunQuery, which pick the connection through OpenConnection and turn failures and
 * exceptions into a fallback result. Inside WriteOffWindowThread, a thread-local name steers the
 * same routines to a second connection. The hot-key routines share one table and the atoms kept in
 * SystemPara, so registering comes before unregistering. Tree nodes carry their data and image
 * index in item roles, and new nodes find their parent by comparing paths.
 */
#include "UDataOperaterFun.h"

#include "HotKeys.h"
#include "OffWindowThread.h"
#include "ProgramFolder.h"
#include "UDataInterface.h"
#include "UFrmInputEdit.h"
#include "UFrmShowInfo.h"
#include "WholeFile.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QIcon>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QTreeWidgetItem>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QWidget>

#include <atomic>
#include <functional>
#include <initializer_list>

// RegisterHotKeys fills the hot-key fields here and UnregisterHotKeys reads them back;
// ClearRecentFiles takes the current user's name from here.
TSystemPara SystemPara;

namespace {

// The quoted T is a literal letter. Every field has a fixed width, so five past nine in the
// morning ends in "T09:05:00.000", and stored texts sort in time order.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");

// The connection the routines run on, on a thread of WriteOffWindowThread's
// (empty: the program's own).
thread_local QString GOwnConnection;

// The open connection, or an invalid one when there is none.
QSqlDatabase OpenConnection()
{
    // A Qt SQL connection may only be used on the thread that made it, so a thread with its own
    // connection must never fall through to the program's. The false keeps the lookup from opening
    // a closed connection.
    if (!GOwnConnection.isEmpty())
        return QSqlDatabase::database(GOwnConnection, false);
    if (!DataInterface || !DataInterface->Connected())
        return QSqlDatabase();
    return DataInterface->Connection();
}

// A text value; a null string is stored as empty text, so that it matches.
QVariant Text(const QString& value)
{
    // A null string would be bound as SQL NULL, and "name=NULL" is true for no row, so a later
    // delete or update by that value would miss it.
    return QVariant(value.isNull() ? QStringLiteral("") : value);
}

// Prepares sql on the connection and runs it with the values bound in order.
bool Run(QSqlQuery& query, const QString& sql, std::initializer_list<QVariant> values)
{
    // Has to be set before the query runs. Rows can then be read once, front to back, without
    // being cached.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return false;
    // Binding is by position: the first value goes to the first "?", so the order in each caller's
    // list must follow its SQL text.
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// Runs sql with the values on the open connection and gives what read makes
// of the query that ran; failed without a connection, when the query does
// not run, and when a step throws.
template <class T, class TRead>
T RunQuery(const QString& sql, std::initializer_list<QVariant> values, T failed, TRead&& read)
{
    // The type of failed fixes the result type: false makes it bool, qint32(0) makes it qint32.
    // The query lives only until read returns, so read must copy out whatever the caller needs.
    try {
        QSqlDatabase db = OpenConnection();
        if (!db.isOpen())
            return failed;
        QSqlQuery query(db);
        if (!Run(query, sql, values))
            return failed;
        return read(query);
    } catch (...) {
        return failed;
    }
}

// Runs one statement that returns no rows.
bool Execute(const QString& sql, std::initializer_list<QVariant> values)
{
    // True means the statement ran, not that it changed a row: deleting an id that is not in the
    // table also gives true.
    return RunQuery(sql, values, false, [](QSqlQuery&) { return true; });
}

}  // namespace

QVariant DateTimeToDb(const QDateTime& value)
{
    if (!value.isValid())
        return QVariant();
    // The text carries no time zone. Noon UTC on a machine at UTC+8 is stored as 20:00, and
    // DateTimeFromDb takes it as local time again.
    return QVariant(value.toLocalTime().toString(DateTimeFormat));
}

QDateTime DateTimeFromDb(const QVariant& value)
{
    const QString text = value.toString();
    if (value.isNull() || text.isEmpty())
        return QDateTime();
    QDateTime result = QDateTime::fromString(text, DateTimeFormat);
    // The fallback takes ISO text that departs from the stored form, such as a time without
    // milliseconds. Text that fits neither form gives an invalid date-time.
    if (!result.isValid())
        result = QDateTime::fromString(text, Qt::ISODateWithMs);
    return result;
}

bool AddUser(const TUserInfo& user)
{
    return Execute(QStringLiteral("insert into userinfo(username, userpass) values(?, ?)"),
                   {Text(user.UserName), Text(user.UserPass)});
}

bool UpdateLastLoginTime(const QString& userName, const QDateTime& time)
{
    return Execute(QStringLiteral("update userinfo set lastlongintime=? where username=?"),
                   {DateTimeToDb(time), Text(userName)});
}

bool UpdateFirstUseTime(const QString& userName, const QDateTime& time)
{
    return Execute(QStringLiteral("update userinfo set firstusetime=? where username=?"),
                   {DateTimeToDb(time), Text(userName)});
}

bool AddTransferRecord(const TTranslateRecord& record)
{
    return Execute(QStringLiteral("insert into transferrecord(name, wordcount, movecount, accuracy, sentence, "
                                  "endtime, costtime, kejianname) values(?, ?, ?, ?, ?, ?, ?, ?)"),
                   {Text(record.Name), record.WordCount, record.MoveCount, Text(record.Accuracy),
                    Text(record.Sentence), DateTimeToDb(record.EndTime), record.CostTime,
                    Text(record.KeJianName)});
}

bool DeleteTransferRecord(qint32 id)
{
    return Execute(QStringLiteral("delete from transferrecord where id=?"), {id});
}

bool AddMediaFileLoad(const TMediaFileLoad& media)
{
    return Execute(QStringLiteral("insert into mediafileload(name, mediatype, path, filename) values(?, ?, ?, ?)"),
                   {Text(media.Name), media.MediaType, Text(media.Path), Text(media.FileName)});
}

bool DeleteMediaFileLoad(const TMediaFileLoad& media)
{
    return Execute(QStringLiteral("delete from mediafileload where path=? and name=?"),
                   {Text(media.Path), Text(media.Name)});
}

bool WriteOffWindowThread(const std::function<void()>& writes)
{
    // The program's own connection is not used for the writes, but it must be open: it has passed
    // the check of file and tables that the new connection skips.
    if (!DataInterface || !DataInterface->Connected())
        return false;
    const QString file = TDataInterface::DatabaseFile();
    bool opened = false;
    // The lambda holds references to locals and sets opened, so this relies on RunOffWindowThread
    // returning only once the work is done.
    RunOffWindowThread([&] {
        static std::atomic<unsigned> made{0};
        // Connection names are global to the process, and addDatabase replaces a connection of the
        // same name. The counter gives each call its own: pibo-writes-1, then pibo-writes-2.
        const QString name = QStringLiteral("pibo-writes-%1").arg(++made);
        {
            // The inner block ends the life of db before removeDatabase, which needs that no
            // handle to the connection is left.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            // As the program's own: an existing file, never a new one.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                               QStringLiteral("?mode=rw"));
            opened = db.open();
            if (opened) {
                // From here until the clear, each routine called on this thread gets the new
                // connection from OpenConnection.
                GOwnConnection = name;
                // An exception from writes stops here so that the name is still cleared and the
                // connection closed and removed. It does not change the result: true says the
                // connection opened, so writes must note for itself which calls succeeded.
                try {
                    writes();
                } catch (...) {
                }
                GOwnConnection.clear();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
    return opened;
}

bool AddRecentFile(const TRecentFileList& recent)
{
    return Execute(QStringLiteral("insert into recentfilelist(name, filetype, path, filename) values(?, ?, ?, ?)"),
                   {Text(recent.Name), recent.FileType, Text(recent.Path), Text(recent.FileName)});
}

bool DeleteRecentFile(const TRecentFileList& recent)
{
    return Execute(QStringLiteral("delete from recentfilelist where path=? and name=?"),
                   {Text(recent.Path), Text(recent.Name)});
}

bool ClearRecentFiles()
{
    return Execute(QStringLiteral("delete from recentfilelist where name=?"),
                   {Text(SystemPara.UserInfo.UserName)});
}

bool AddSentenceList(const TSentenceList& sentence)
{
    try {
        // A missing or unreadable clip is not an error: the row has no sound.
        QByteArray sound;
        // Reading the clip happens outside RunQuery, hence the try block of this routine. An empty
        // clip ends up like a missing one: the column is stored as NULL.
        if (!sentence.Mp3File.isEmpty() && QFileInfo(sentence.Mp3File).isFile()) {
            QFile file(sentence.Mp3File);
            if (file.open(QIODevice::ReadOnly))
                sound = file.readAll();
        }
        return Execute(QStringLiteral("insert into sentencelist(name, filename, english, china, operatetime, mp3file) "
                                      "values(?, ?, ?, ?, ?, ?)"),
                       {Text(sentence.Name), Text(sentence.FileName), Text(sentence.English), Text(sentence.China),
                        DateTimeToDb(sentence.OperateTime), sound.isEmpty() ? QVariant() : QVariant(sound)});
    } catch (...) {
        return false;
    }
}

bool DeleteSentenceList(qint32 id)
{
    return Execute(QStringLiteral("delete from sentencelist where id=?"), {id});
}

bool SaveSentenceMp3ToFile(qint32 id, const QString& fileName, QString* reason)
{
    // The query is done with before the file is written.
    QByteArray sound;
    const bool read =
        RunQuery(QStringLiteral("select mp3file from sentencelist where id=?"), {id}, false, [&](QSqlQuery& query) {
            if (!query.next())
                return false;
            sound = query.value(0).toByteArray();
            return true;
        });
    // A NULL or empty sound column reads as an empty array, so a row without sound ends here
    // before the target file is touched. The reason is left as it was, since only the write fills
    // it.
    if (!read || sound.isEmpty())
        return false;
    try {
        return WriteWholeFile(fileName, sound, reason);
    } catch (...) {
        return false;
    }
}

bool AddSingleDictateRecord(const TSingleDictateRecord& record)
{
    return Execute(QStringLiteral("insert into singledictaterecord(name, accuracy, kejianname, dictatetime, costtime) "
                                  "values(?, ?, ?, ?, ?)"),
                   {Text(record.Name), Text(record.Accuracy), Text(record.KeJianName),
                    DateTimeToDb(record.DictateTime), record.CostTime});
}

bool DeleteSingleDictateRecord(qint32 id)
{
    return Execute(QStringLiteral("delete from singledictaterecord where id=?"), {id});
}

bool AddStudySpeakRecord(const TStudySpeakRecord& record)
{
    return Execute(QStringLiteral("insert into studyspeakrecord(name, recordtime, costtime, recordfilesize, content) "
                                  "values(?, ?, ?, ?, ?)"),
                   {Text(record.Name), DateTimeToDb(record.RecordTime), record.CostTime, record.RecordFileSize,
                    Text(record.Content)});
}

bool DeleteStudySpeakRecord(qint32 id)
{
    return Execute(QStringLiteral("delete from studyspeakrecord where id=?"), {id});
}

bool LoadDefaultCutPlan(TAudioCutSentencePara& para)
{
    // SQLite ignores case in table names, so AudioCutPlan is the table audiocutplan. With several
    // plans marked default, the lowest rowid wins.
    return RunQuery(QStringLiteral("select noisevalue, mutevalue, minlength, breakvalue, planname "
                                   "from AudioCutPlan where isdefault=1 order by rowid"),
                    {}, false, [&](QSqlQuery& query) {
                        if (query.next()) {
                            para.NoiseValue = query.value(0).toInt();
                            para.MuteValue = query.value(1).toInt();
                            para.MinLength = query.value(2).toInt();
                            para.BreakValue = query.value(3).toInt();
                            para.PlanName = query.value(4).toString();
                        } else {
                            // A freshly constructed record supplies the built-in values. Having no
                            // default plan counts as success; false is left for a query that could
                            // not run.
                            const TAudioCutSentencePara builtIn;
                            para.NoiseValue = builtIn.NoiseValue;
                            para.MuteValue = builtIn.MuteValue;
                            para.MinLength = builtIn.MinLength;
                            para.BreakValue = builtIn.BreakValue;
                        }
                        return true;
                    });
}

bool SetDefaultCutPlan(const QString& planName)
{
    // Declared outside the try block so that the catch can still roll back; begun tells it whether
    // there is a transaction to undo.
    QSqlDatabase db;
    bool begun = false;
    try {
        db = OpenConnection();
        if (!db.isOpen() || !db.transaction())
            return false;
        begun = true;
        bool ok = false;
        {
            // The query is confined to this block so that its statement is released before the
            // commit or rollback.
            QSqlQuery query(db);
            // All marks are cleared first, then the named plan is set. For an unknown name the
            // second update touches 0 rows, ok becomes false, and the rollback brings the old
            // default back.
            ok = Run(query, QStringLiteral("update AudioCutPlan set isdefault=0"), {});
            if (ok) {
                query.finish();
                ok = Run(query, QStringLiteral("update AudioCutPlan set isdefault=1 where planname=?"),
                         {Text(planName)})
                     && query.numRowsAffected() > 0;
            }
        }
        // A commit that fails also falls through to the rollback, so the connection is not left
        // inside a transaction.
        if (ok && db.commit())
            return true;
        db.rollback();
        return false;
    } catch (...) {
        if (begun)
            db.rollback();
        return false;
    }
}

bool UserExists(const QString& userName)
{
    return RunQuery(QStringLiteral("select 1 from userinfo where username=?"), {Text(userName)}, false,
                    [](QSqlQuery& query) { return query.next(); });
}

bool IsFirstUse(const QString& userName)
{
    // A failed query gives false, the same answer as for a user who already has a first-use time;
    // a missing row gives true.
    return RunQuery(QStringLiteral("select firstusetime from userinfo where username=? order by rowid"),
                    {Text(userName)}, false, [](QSqlQuery& query) {
                        if (!query.next())
                            return true;
                        return query.value(0).isNull() || query.value(0).toString().isEmpty();
                    });
}

qint32 UserCount()
{
    // A result of 0 stands for an empty table as well as for a failed query.
    return RunQuery(QStringLiteral("select count(*) from userinfo"), {}, qint32(0),
                    [](QSqlQuery& query) { return query.next() ? query.value(0).toInt() : 0; });
}

namespace {

struct THotKeyRow {
    const char* AtomName;
    Qt::KeyboardModifiers Modifiers;
    int Key;
    // Pointer to the SystemPara field that keeps this key's atom, so one loop can serve all rows.
    qint32 TSystemPara::*Field;
};

// Registering and unregistering both walk this table, so a row added here takes part in both; it
// needs its own field in TSystemPara.
const THotKeyRow HotKeyRows[] = {
    {"HOTKEY_F5", Qt::NoModifier, Qt::Key_F5, &TSystemPara::HotKeyF5},
    {"HOTKEY_F7", Qt::NoModifier, Qt::Key_F7, &TSystemPara::HotKeyF7},
    {"HOTKEY_F8", Qt::NoModifier, Qt::Key_F8, &TSystemPara::HotKeyF8},
    {"HOTKEY_F9", Qt::NoModifier, Qt::Key_F9, &TSystemPara::HotKeyF9},
    {"HOTKEY_ALT_Z", Qt::AltModifier, Qt::Key_Z, &TSystemPara::HotKeyAltZ},
    {"HOTKEY_ALT_X", Qt::AltModifier, Qt::Key_X, &TSystemPara::HotKeyAltX},
};

// The last root or folder node, in tree order, that accepts.
QTreeWidgetItem* LastFolderNode(QTreeWidget* tree, const std::function<bool(const TTreeNodeData&)>& accepts)
{
    QTreeWidgetItem* found = nullptr;
    // The walk goes on after a match, so a later one replaces an earlier one.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        // An item without data would read as a default record, whose kind 0 passes for a root, so
        // it is skipped first.
        if (!HasTreeNodeData(*it))
            continue;
        const TTreeNodeData data = TreeNodeData(*it);
        if (data.Kind >= 0 && accepts(data))
            found = *it;
    }
    return found;
}

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, const TTreeNodeData& data, int imageIndex)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    SetTreeNodeData(item, data);
    // Attaching comes before the image: SetTreeNodeImage finds the icons through the item's tree,
    // which a loose item does not have. From here the parent owns the item.
    parent->addChild(item);
    SetTreeNodeImage(item, imageIndex);
    return item;
}

}  // namespace

void RegisterHotKeys(QWidget* window)
{
    for (const THotKeyRow& row : HotKeyRows) {
        const qint32 atom = GlobalAddAtom(QLatin1String(row.AtomName));
        // The atom is kept whether or not the registration below succeeds, and its result is not
        // looked at, so one refused key does not stop the rest.
        SystemPara.*row.Field = atom;
        RegisterHotKey(window, atom, row.Modifiers, row.Key);
    }
}

void UnregisterHotKeys(QWidget* window)
{
    for (const THotKeyRow& row : HotKeyRows)
        UnregisterHotKey(window, SystemPara.*row.Field);
}

bool HasTreeNodeData(const QTreeWidgetItem* item)
{
    return item && item->data(0, TreeNodeDataRole).canConvert<TTreeNodeData>();
}

TTreeNodeData TreeNodeData(const QTreeWidgetItem* item)
{
    if (!HasTreeNodeData(item))
        return {};
    return item->data(0, TreeNodeDataRole).value<TTreeNodeData>();
}

void SetTreeNodeData(QTreeWidgetItem* item, const TTreeNodeData& data)
{
    if (item)
        item->setData(0, TreeNodeDataRole, QVariant::fromValue(data));
}

void SetTreeNodeImage(QTreeWidgetItem* item, int imageIndex)
{
    if (!item)
        return;
    // The index is stored even when no icon can be shown. Without the property the list is empty,
    // and an index outside the list leaves the item's present icon alone.
    item->setData(0, TreeNodeImageRole, imageIndex);
    if (QTreeWidget* tree = item->treeWidget()) {
        const auto icons = tree->property(TreeImageListProperty).value<QList<QIcon>>();
        if (imageIndex >= 0 && imageIndex < icons.size())
            item->setIcon(0, icons.at(imageIndex));
    }
}

QTreeWidgetItem* AddKeJianFileNode(QTreeWidget* tree, const QString& packagePath, bool isVideo)
{
    if (!tree)
        return nullptr;
    // For "/p/audio/a/b.x" the last '/' is at 10, so the first 11 characters, "/p/audio/a/", are
    // kept and match the node "/p/audio/a". A path without '/' gives an empty folder, which no
    // node matches.
    const QString folder = packagePath.left(packagePath.lastIndexOf(u'/') + 1);
    QTreeWidgetItem* parent =
        LastFolderNode(tree, [&folder](const TTreeNodeData& data) { return data.Path + u'/' == folder; });
    if (!parent)
        return nullptr;
    TTreeNodeData data;
    data.Kind = -1;
    data.IsVideo = isVideo;
    data.Path = packagePath;
    // Only the last extension is dropped: "unit.1.x" is shown as "unit.1".
    return AddNode(parent, QFileInfo(packagePath).completeBaseName(), data, isVideo ? 2 : 1);
}

QTreeWidgetItem* AddKeJianDirNode(QTreeWidget* tree, const QString& parentPath, const QString& dirName, bool isVideo)
{
    if (!tree)
        return nullptr;
    QTreeWidgetItem* parent =
        LastFolderNode(tree, [&parentPath](const TTreeNodeData& data) { return data.Path == parentPath; });
    if (!parent)
        return nullptr;
    TTreeNodeData data;
    data.Kind = 1;
    data.IsVideo = isVideo;
    // Only the tree changes here; no directory is made on disk. The path has no trailing '/',
    // which later comparisons against it count on.
    data.Path = parentPath + u'/' + dirName;
    return AddNode(parent, dirName, data, 0);
}

bool IsInCoursewareFolder(const QString& path)
{
    const QString folder = ProgramFolder();
    // The match needs the '/' after the name, so the path of the audio folder itself, without a
    // trailing '/', gives false.
    return path.contains(folder + QLatin1String("audio/")) || path.contains(folder + QLatin1String("video/"));
}

QFileInfoList LibraryFolderEntries(const QString& folder, bool withFiles)
{
    // Hidden and system entries are asked for explicitly, as they are otherwise left out. There is
    // no recursion: the list covers one level, and a walk calls this again for each folder.
    const QDir::Filters filters = (withFiles ? QDir::AllEntries : QDir::Dirs) | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System | QDir::NoSymLinks;
    QFileInfoList entries;
    QDirIterator it(folder, filters);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Second check behind the NoSymLinks filter, to hold the rule that no link gets into the
        // list.
        if (!info.isSymLink())
            entries << info;
    }
    return entries;
}

bool AskNewFolderName(const QTreeWidgetItem* parent, QString& name)
{
    name.clear();
    // Starting from cancel means that a dialog which leaves result unset counts as cancelled.
    int result = mrCancel;
    ShowInputEdit(QStringLiteral("添加目录"), QStringLiteral("请输入目录名称"), name, result);
    if (result != mrOk)
        return false;
    // Trimming serves this test only; a name such as " a " is handed back with its blanks.
    if (name.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("目录名不能为空"));
        return false;
    }
    // The comparison is exact, so "Unit" and "unit" differ. Package nodes count too: their text
    // lacks the extension, so a package "unit.x" blocks a folder "unit". parent must not be null.
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name) {
            ShowInfo(QStringLiteral("此目录名已经存在，请重新设置一个目录名。"));
            return false;
        }
    return true;
}
