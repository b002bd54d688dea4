// The writer of data files: every file lives in "SupplyData" under the
// working directory, which is created when missing.
#pragma once

#include <QObject>

class QByteArray;
class QString;

class FileIO : public QObject
{
    Q_OBJECT

public:
    FileIO();

    // Puts a file holding exactly text in place of any file of that name. The
    // file appears whole or not at all; false when it could not be written.
    bool WriteNewFile(const QString &fileName, const QByteArray &text);
    bool FileExists(const QString &fileName) const;

private:
    static QString pathOf(const QString &fileName);
    static bool makeDataDirectory();
};
