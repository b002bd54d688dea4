#include "core/sequences/sequencefile.h"

#include "core/settings/settingsrules.h"
#include "core/text/numbertext.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char header[] = "Zeile,Spannung/V";
// Far beyond the 100 rows of a sequence file; anything larger is not one.
const qint64 largestSequenceFile = 64 * 1024;

// No more than a little beyond what a sequence file can hold, so that a large
// file or an endless stream is never read whole.
bool readAtMost(QFile &file, QByteArray *text, QString *reason)
{
    text->clear();
    while (text->size() <= largestSequenceFile) {
        const QByteArray part = file.read(largestSequenceFile + 1 - text->size());
        if (part.isEmpty())
            break;
        *text += part;
    }
    if (file.error() == QFileDevice::NoError)
        return true;
    if (reason)
        *reason = file.errorString();
    return false;
}

// Opened without waiting, and refused unless a regular file: a FIFO without a
// writer holds a plain open() until one comes, and a device may never end.
bool readRegularFile(const QString &path, QByteArray *text)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return readAtMost(file, text, nullptr);
}

} // namespace

QByteArray sequenceFileText(const QStringList &cells)
{
    QByteArray text = QByteArray(header) + '\n';
    for (int row = 0; row < cells.size(); ++row) {
        double volts = 0.0;
        const bool number = parseNumber(cells.at(row), &volts);
        text += QByteArray::number(row + 1) + ',' + (number ? cells.at(row).trimmed().toLatin1() : "0") + '\n';
    }
    return text;
}

bool readSequenceFile(const QByteArray &text, QStringList *cells, double maxVolts, int *lastRow)
{
    if (text.size() > largestSequenceFile)
        return false;
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A file that went through an editor may end its lines in CR LF.
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    if (lines.isEmpty() || lines.first() != header || lines.size() - 1 > setting::TableRows)
        return false;

    QStringList read;
    for (int row = 0; row < setting::TableRows; ++row)
        read << QStringLiteral("0");
    const setting::Decimal rule{setting::TableCell.key, 0.0, maxVolts, 0.0};
    int highest = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(',');
        if (fields.size() != 2)
            return false;
        bool whole = false;
        const int row = fields.at(0).toInt(&whole);
        if (!whole || row < 1 || row > setting::TableRows)
            return false;
        read[row - 1] = restoredText(rule, QString::fromLatin1(fields.at(1)));
        highest = qMax(highest, row);
    }
    *cells = read;
    if (lastRow)
        *lastRow = highest;
    return true;
}

bool readSequenceText(const QString &path, QByteArray *text, QString *reason)
{
    // Qt opens a directory for reading without a word.
    if (QFileInfo(path).isDir()) {
        if (reason)
            *reason = qt_error_string(EISDIR);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return readAtMost(file, text, reason);
}

bool readSequenceFileAt(const QString &path, QStringList *cells, double maxVolts, int *lastRow)
{
    QByteArray text;
    return readRegularFile(path, &text) && readSequenceFile(text, cells, maxVolts, lastRow);
}
