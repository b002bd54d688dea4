/*
 * Runs the serve command as a child process and talks to it over TCP. start() has to succeed
 * first, since it reads the port that tcp() and ask() use from the child's first line. The waits
 * block with time limits, so a silent child fails a test instead of hanging it.
 */
#include "support/serveprocess.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>

ServeProcess::ServeProcess(const QString &program)
    : program(program)
{ }

ServeProcess::~ServeProcess()
{
    if (tool.state() == QProcess::NotRunning)
        return;
    tool.terminate();
    if (!tool.waitForFinished(5000))
        tool.kill();
    tool.waitForFinished(5000);
}

bool ServeProcess::start(const QStringList &options)
{
    // Port 0 lets the system choose a free port, so the real one is known only from the output.
    tool.start(program,
               options
                   + QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    if (!tool.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Ends early when the child exits, as no line would come any more.
    while (!tool.canReadLine() && clock.elapsed() < 10000 && tool.state() == QProcess::Running)
        tool.waitForReadyRead(100);
    line = QString::fromUtf8(tool.readLine()).trimmed();
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^Serving on 127\\.0\\.0\\.1:(\\d+) and (/\\S+)$")).match(line);
    port = quint16(match.captured(1).toUInt());
    path = match.captured(2);
    return match.hasMatch();
}

QString ServeProcess::tcp() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

QByteArray ServeProcess::ask(const QByteArray &line)
{
    if (client.state() != QAbstractSocket::ConnectedState) {
        // Drops what is left of an earlier connection, so that connectToHost() starts from an
        // unconnected socket.
        client.abort();
        client.connectToHost(QHostAddress::LocalHost, port);
        if (!client.waitForConnected(3000))
            return "(no connection)";
    }
    client.write(line + '\n');
    QElapsedTimer clock;
    clock.start();
    while (!client.canReadLine() && clock.elapsed() < 5000)
        client.waitForReadyRead(100);
    return client.canReadLine() ? client.readLine().chopped(1) : QByteArray("(no answer)");
}
