// The settings store: every read and write of the program's settings goes
// through here, each one with a settings object of its own.
#pragma once

#include <QObject>

class QString;

class ConfigVar : public QObject
{
    Q_OBJECT

public:
    // Fixes where the settings live for the whole process; runs before any
    // other settings access.
    ConfigVar();

    void WriteSetting(const char *key, const QString &value);
    // A missing key reads as the empty text.
    void ReadSetting(const char *key, QString *out);
};
