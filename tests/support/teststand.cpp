#include "support/teststand.h"

#include "core/link/lineworker.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <cstdlib>

namespace teststand {

namespace {

QtMessageHandler testLogHandler = nullptr;
QStringList expectedWarnings;

// The offscreen platform says this whenever a window is shown; it is harmless.
const QString harmlessOffscreenWarning = QStringLiteral("This plugin does not support propagateSizeHints()");

void failOnWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        if (message.contains(harmlessOffscreenWarning))
            return;
        for (int i = 0; i < expectedWarnings.size(); ++i) {
            if (message.contains(expectedWarnings.at(i))) {
                expectedWarnings.removeAt(i);
                return;
            }
        }
        testLogHandler(type, context, message);
        QTest::qFail(qPrintable(QStringLiteral("unexpected Qt message: ") + message),
                     context.file ? context.file : "unknown", context.line);
        return;
    }
    testLogHandler(type, context, message);
}

void makeEmptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

} // namespace

void prepare()
{
    QString stand = QString::fromLocal8Bit(qgetenv("VOLTIQON_TEST_STAND"));
    if (stand.isEmpty()) {
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/voltiqon-test-XXXXXX";
        stand = QString::fromLocal8Bit(mkdtemp(pattern.data()));
        qputenv("VOLTIQON_TEST_STAND", stand.toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Only folders inside the stand are ever emptied.
    const QString config = stand + QStringLiteral("/config");
    const QString runtime = stand + QStringLiteral("/runtime");
    const QString work = stand + QStringLiteral("/work");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    makeEmptyFolder(config);
    makeEmptyFolder(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    makeEmptyFolder(work);
    QDir::setCurrent(work);
    // The window's tests test its own logic with the exchanges where they are
    // asked; the line's own thread has tests of its own, which turn this off.
    LineWorker::setInlineWork(true);
}

void expectWarning(const QString &fragment)
{
    expectedWarnings.append(fragment);
}

void Case::initTestCase()
{
    const QtMessageHandler previous = qInstallMessageHandler(failOnWarnings);
    if (previous != failOnWarnings)
        testLogHandler = previous;
}

} // namespace teststand
