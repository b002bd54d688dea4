// The runtime folder, which another user of the machine may have made or may
// be able to write to: it is used only when it is the user's alone, the line
// memory in it is never read or written through a link or a file that is not
// the user's own, and without it the tool says why and goes on.

#include "core/link/serialhandler.h"
#include "core/process/runtimefolder.h"
#include "core/remote/ownersocket.h"
#include "support/emulatedsupply.h"
#include "support/teststand.h"
#include "support/toolprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Layout {
    NoSession,
    RelativeSession,
    MissingSession,
    SessionIsAFile,
    SessionOthersWrite,
    SessionSharedSticky,
    SessionOfAnotherUser,
    FolderNotMadeYet,
    FolderPrivate,
    FolderOpenToAll,
    FolderOpenToTheGroup,
    FolderIsALink,
    FolderIsAFile,
};

// A uid that is not the test's own, for a folder someone else owns.
uid_t anotherUser()
{
    return ::geteuid() == 65534 ? 65533 : 65534;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

int modeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where the line memory of the port "korad" is kept.
QString memoryPath()
{
    return runtimeFolder() + QStringLiteral("line")
        + QFileInfo(QStringLiteral("/dev/korad")).canonicalFilePath().replace(QLatin1Char('/'), QLatin1Char('_'));
}

} // namespace

class RuntimeFolderTest : public teststand::Case
{
    Q_OBJECT

private slots:
    void init()
    {
        runtime = qgetenv("XDG_RUNTIME_DIR");
        QDir(QString::fromLocal8Bit(runtime) + QStringLiteral("/voltiqon")).removeRecursively();
    }

    void cleanup()
    {
        qputenv("XDG_RUNTIME_DIR", runtime);
        const QString folder = QString::fromLocal8Bit(runtime) + QStringLiteral("/voltiqon");
        QFile::remove(folder);
        setMode(folder, 0700);
        QDir(folder).removeRecursively();
    }

    // The session's folder may be read by others but never written; the
    // program's folder in it is a real folder of the user's that no one else
    // may enter. A folder that is not there yet is made so.
    void folderRules_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("refusal"); // a piece of it; empty when the folder is used
        QTest::newRow("no session folder") << int(NoSession) << QString();
        QTest::newRow("a relative session folder") << int(RelativeSession) << "is not an absolute path";
        QTest::newRow("a session folder that is not there") << int(MissingSession) << "No such file or directory";
        QTest::newRow("a session folder that is a file") << int(SessionIsAFile) << "(XDG_RUNTIME_DIR) is not a folder";
        QTest::newRow("a session folder others may write to")
            << int(SessionOthersWrite) << "(XDG_RUNTIME_DIR) lets other users write in it (mode 0777)";
        QTest::newRow("a shared session folder, sticky as /tmp")
            << int(SessionSharedSticky) << "(XDG_RUNTIME_DIR) lets other users write in it (mode 1777)";
        QTest::newRow("a session folder of another user")
            << int(SessionOfAnotherUser) << "(XDG_RUNTIME_DIR) belongs to another user";
        QTest::newRow("the folder not made yet") << int(FolderNotMadeYet) << QString();
        QTest::newRow("a private folder") << int(FolderPrivate) << QString();
        QTest::newRow("a folder open to all") << int(FolderOpenToAll) << "/voltiqon lets other users in (mode 0755";
        QTest::newRow("a folder open to the group")
            << int(FolderOpenToTheGroup) << "/voltiqon lets other users in (mode 0710";
        QTest::newRow("a link to a private folder") << int(FolderIsALink) << "/voltiqon is a link, not a folder";
        QTest::newRow("a file in its place") << int(FolderIsAFile) << "/voltiqon is not a folder";
    }

    void folderRules()
    {
        QFETCH(int, layout);
        QFETCH(QString, refusal);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QString session = base.filePath(QStringLiteral("session"));
        const QString folder = session + QStringLiteral("/voltiqon");
        uid_t user = ::geteuid();
        QVERIFY(QDir().mkpath(session));
        QVERIFY(setMode(session, 0700));
        switch (Layout(layout)) {
        case NoSession:
            session.clear();
            break;
        case RelativeSession:
            session = QStringLiteral("session");
            break;
        case MissingSession:
            session = base.filePath(QStringLiteral("gone"));
            break;
        case SessionIsAFile:
            session = base.filePath(QStringLiteral("file"));
            QVERIFY(QFile(session).open(QIODevice::WriteOnly));
            break;
        case SessionOthersWrite:
            QVERIFY(setMode(session, 0777));
            break;
        case SessionSharedSticky:
            QVERIFY(setMode(session, 01777));
            break;
        case SessionOfAnotherUser:
            user = anotherUser();
            break;
        case FolderNotMadeYet:
            break;
        case FolderPrivate:
            QVERIFY(QDir().mkdir(folder) && setMode(folder, 0700));
            break;
        case FolderOpenToAll:
            QVERIFY(QDir().mkdir(folder) && setMode(folder, 0755));
            break;
        case FolderOpenToTheGroup:
            QVERIFY(QDir().mkdir(folder) && setMode(folder, 0710));
            break;
        case FolderIsALink:
            QVERIFY(QDir().mkdir(base.filePath(QStringLiteral("elsewhere"))));
            QVERIFY(setMode(base.filePath(QStringLiteral("elsewhere")), 0700));
            QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), folder));
            break;
        case FolderIsAFile:
            QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
            break;
        }
        QString found = QStringLiteral("unset");
        const QString said = runtimeFolderRefusalFor(session, user, &found);
        QVERIFY2(refusal.isEmpty() ? said.isEmpty() : said.contains(refusal), qPrintable(said));
        if (!refusal.isEmpty() || session.isEmpty())
            QCOMPARE(found, QString());
        else
            QCOMPARE(found, session + QStringLiteral("/voltiqon/"));

        // The same through the session's own variable, for this user.
        if (user != ::geteuid())
            return;
        qputenv("XDG_RUNTIME_DIR", session.toLocal8Bit());
        QCOMPARE(runtimeFolder(), found);
        QCOMPARE(runtimeFolderRefusal(), said);
        QString why;
        QCOMPARE(makeRuntimeFolder(&why), found == session + QStringLiteral("/voltiqon/"));
        if (!found.isEmpty()) {
            QVERIFY(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
            QCOMPARE(modeOf(folder), 0700);
        } else if (!refusal.isEmpty()) {
            QCOMPARE(why, said);
        }
    }

    // A folder of the user's own is another user's folder for that user;
    // the test cannot give one away, as it runs as root only of a user
    // namespace of its own.
    void folderOfAnotherUser()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString folder = base.filePath(QStringLiteral("voltiqon"));
        QVERIFY(QDir().mkdir(folder) && setMode(folder, 0700));
        QCOMPARE(privateFolderProblem(folder, ::geteuid()), QString());
        QCOMPARE(privateFolderProblem(folder, anotherUser()),
                 QStringLiteral("the runtime folder %1 belongs to another user (uid %2)").arg(folder).arg(::geteuid()));
    }

    // Something put where the line memory is kept is never written through
    // when the link ends: not a link to one of the user's files, not a second
    // name of one. A free place gets the memory, the user's alone.
    void lineMemoryPlace_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("nothing") << QString();
        QTest::newRow("a link to a private file") << "link";
        QTest::newRow("a second name of a private file") << "hard link";
    }

    void lineMemoryPlace()
    {
        QFETCH(QString, planted);
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QVERIFY(makeRuntimeFolder());
        const QString secret = QDir::current().absoluteFilePath(QStringLiteral("secret"));
        {
            QFile file(secret);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("the user's own words\n");
        }
        QVERIFY(setMode(secret, 0600));
        const QString memory = memoryPath();
        if (planted == QLatin1String("link"))
            QVERIFY(QFile::link(secret, memory));
        else if (planted == QLatin1String("hard link"))
            QVERIFY(::link(QFile::encodeName(secret).constData(), QFile::encodeName(memory).constData()) == 0);
        {
            SerialHandler link;
            QVERIFY(link.OpenPortNamed(QStringLiteral("korad")));
            QVERIFY(link.Identify());
        }
        QCOMPARE(fileBytes(secret), QByteArray("the user's own words\n"));
        if (planted.isEmpty()) {
            QVERIFY(QRegularExpression(QStringLiteral("^\\d+ \\d+ [01]\n$"))
                        .match(QString::fromLatin1(fileBytes(memory)))
                        .hasMatch());
            QCOMPARE(modeOf(memory), 0600);
        } else {
            QCOMPARE(QFileInfo(memory).isSymLink(), planted == QLatin1String("link"));
        }
        QFile::remove(memory);
        QFile::remove(secret);
    }

    // In a folder others may enter, the link keeps no memory at all.
    void noLineMemoryInARefusedFolder()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QVERIFY(makeRuntimeFolder());
        const QString folder = runtimeFolder();
        QVERIFY(setMode(folder, 0755));
        {
            SerialHandler link;
            QVERIFY(link.OpenPortNamed(QStringLiteral("korad")));
            QVERIFY(link.Identify());
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // serve in a folder others may enter: it says why on standard error and
    // serves on TCP alone, with no socket in that folder.
    void serveWithoutTheFolder()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QVERIFY(makeRuntimeFolder());
        const QString folder = runtimeFolder();
        QVERIFY(setMode(folder, 0755));
        ToolProcess serve;
        serve.start(QStringLiteral(VOLTIQON_CLI), {"serve", "--listen", "0"});
        QVERIFY(serve.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(serve.canReadLine(), 10000);
        const QString line = QString::fromUtf8(serve.readLine());
        const QString err = QString::fromUtf8(serve.readAllStandardError());
        serve.terminate();
        QVERIFY(serve.waitForFinished(5000));
        QVERIFY2(QRegularExpression(QStringLiteral("^Serving on 127\\.0\\.0\\.1:\\d+\n$")).match(line).hasMatch(),
                 qPrintable(line));
        QCOMPARE(err,
                 QStringLiteral("voltiqon-cli: the runtime folder %1 lets other users in (mode 0755, not "
                                "0700): going on without it (no local socket, no line memory)\n")
                     .arg(folder.chopped(1)));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A socket someone else put in a folder others may enter is not taken
    // for the owner of a held port: the tool says why and that the port is
    // in use, and asks nothing there.
    void noOwnerAskedInARefusedFolder()
    {
        EmulatedSupply supply;
        QVERIFY(supply.plugInAs());
        QVERIFY(makeRuntimeFolder());
        const QString folder = runtimeFolder();
        const QString planted = ownerSocketPath(QStringLiteral("korad"));
        QVERIFY(!planted.isEmpty());
        QVERIFY(setMode(folder, 0755));
        QCOMPARE(ownerSocketPath(QStringLiteral("korad")), QString());
        QLocalServer stranger;
        QVERIFY(stranger.listen(planted));
        ToolProcess holder;
        holder.start(QStringLiteral(VOLTIQON_CLI), {"log", "--duration", "10", "--out", "held.csv"});
        QVERIFY(holder.waitForStarted());
        const qint64 holderPid = holder.processId();
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(QStringLiteral("held.csv")).count('\n') >= 2, 5000);
        QProcess tool;
        tool.start(QStringLiteral(VOLTIQON_CLI), {"read"});
        QVERIFY(tool.waitForFinished(10000));
        holder.terminate();
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(tool.exitCode(), 3);
        QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), QString());
        QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(err.startsWith(
                     QStringLiteral("voltiqon-cli: the runtime folder %1 lets other users in").arg(folder.chopped(1))),
                 qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("it is in use by voltiqon-cli (pid %1)").arg(holderPid)),
                 qPrintable(err.replace('\n', '|')));
        QVERIFY(!stranger.waitForNewConnection(100));
        QFile::remove(QStringLiteral("held.csv"));
    }

private:
    QByteArray runtime;
};

VOLTIQON_GUILESS_SUPPLY_TEST_MAIN(RuntimeFolderTest)
#include "tst_runtimefolder.moc"
