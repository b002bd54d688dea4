#include "core/shell/configvar.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

namespace {
const QString settingsGroup = QStringLiteral("Einstellungen");
}

ConfigVar::ConfigVar()
    : QObject(nullptr)
{
    // With no organization name, the domain names the settings folder:
    // ~/.config/TamrelsDaten/Korad.conf on Linux.
    QCoreApplication::setOrganizationDomain(QStringLiteral("TamrelsDaten"));
    QCoreApplication::setApplicationName(QStringLiteral("Korad"));
}

// Nothing is cached: a settings object per access means each write reaches the
// file at once and each read sees what is on disk.
void ConfigVar::WriteSetting(const char *key, const QString &value)
{
    QSettings settings;
    settings.beginGroup(settingsGroup);
    settings.setValue(QString::fromLatin1(key), value);
    settings.endGroup();
}

void ConfigVar::ReadSetting(const char *key, QString *out)
{
    QSettings settings;
    settings.beginGroup(settingsGroup);
    *out = settings.value(QString::fromLatin1(key), QString()).toString();
    settings.endGroup();
}
