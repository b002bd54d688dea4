// The settings store: every read and write of the program's settings goes
// through here. A lone access has a settings object of its own and reaches the
// file at once; a batch puts a whole save into one write of the file.
#pragma once

#include <QObject>

#include <memory>

class QSettings;
class QString;
class QStringList;

class ConfigVar : public QObject
{
    Q_OBJECT

public:
    // Fixes where the settings live for the whole process; runs before any
    // other settings access.
    ConfigVar();
    // The settings of a window on a port of its own: a file beside the main
    // one, named after the port, filled from the main file the first time, so
    // that two windows on two ports never write each other's settings.
    explicit ConfigVar(const QString &portName);
    ~ConfigVar() override;

    // The file this store reads and writes.
    QString FileName() const;

    void WriteSetting(const char *key, const QString &value);
    // A missing key reads as the empty text.
    void ReadSetting(const char *key, QString *out);
    // The same for a key made of text, such as a unit's identity; a value a
    // user wrote by hand with commas in it reads as they wrote it.
    QString ReadSettingText(const QString &key);
    // The keys that begin with prefix, as they stand in the file.
    QStringList KeysStartingWith(const QString &prefix);

    // While a batch lives, every access goes through one settings object, and
    // the file is written once, when the batch ends. A batch inside another
    // adds nothing.
    class Batch
    {
    public:
        explicit Batch(ConfigVar *config);
        ~Batch();
        // Writes the batch to the file now, and nothing when it ends. False
        // when the file could not be written: it then stays as it was, and
        // problem names it and says why, as the system does. A batch inside
        // another leaves the write to the outer one.
        bool commit(QString *problem = nullptr);
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        ConfigVar *owner;
    };

private:
    std::unique_ptr<QSettings> open() const;

    std::unique_ptr<QSettings> batch;
    QString portFile; // empty for the main file
};

// The settings file of a window on that port, in the main file's folder.
QString portSettingsFile(const QString &portName);

// Why the file at path cannot be written now, as the system says it: the
// settings store's own steps, each tried once more on its own (the file
// opened for writing, or made in its folder; as many bytes as it holds
// written beside it). Empty when each of them works.
QString settingsWriteProblem(const QString &path);
