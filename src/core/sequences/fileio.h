// The writer of data files: every file lives in "SupplyData" under the
// working directory, which is created when missing.
#pragma once

#include <QObject>

class QByteArray;
class QString;

// The data folder, relative to the working directory.
inline constexpr char dataDirectory[] = "SupplyData";

// Writes a file in one piece to any path: the whole text or, on any failure,
// nothing and false.
bool writeWholeFile(const QString &path, const QByteArray &text);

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
