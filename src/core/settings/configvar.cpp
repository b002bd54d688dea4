#include "core/settings/configvar.h"

#include "core/link/portlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <functional>

namespace {

const QString settingsGroup = QStringLiteral("Einstellungen");

// Through the batch's settings object when one is open, else through one of
// the access's own.
template <typename Access>
void inGroup(QSettings *open, const std::function<std::unique_ptr<QSettings>()> &make, Access access)
{
    std::unique_ptr<QSettings> lone;
    if (!open)
        lone = make();
    QSettings &settings = open ? *open : *lone;
    settings.beginGroup(settingsGroup);
    access(settings);
    settings.endGroup();
}

void placeSettings()
{
    // With no organization name, the domain names the settings folder:
    // ~/.config/TamrelsDaten/Korad.conf on Linux.
    QCoreApplication::setOrganizationDomain(QStringLiteral("TamrelsDaten"));
    QCoreApplication::setApplicationName(QStringLiteral("Korad"));
}

} // namespace

ConfigVar::ConfigVar()
    : QObject(nullptr)
{
    placeSettings();
}

ConfigVar::ConfigVar(const QString &portName)
    : QObject(nullptr)
{
    placeSettings();
    portFile = portSettingsFile(portName);
    if (QFileInfo::exists(portFile))
        return;
    // The first start on a port takes what the main window last left, as a
    // second window would have shown it.
    const QSettings main;
    QSettings own(portFile, QSettings::NativeFormat);
    for (const QString &key : main.allKeys())
        own.setValue(key, main.value(key));
}

QString ConfigVar::FileName() const
{
    return open()->fileName();
}

std::unique_ptr<QSettings> ConfigVar::open() const
{
    if (portFile.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(portFile, QSettings::NativeFormat);
}

QString portSettingsFile(const QString &portName)
{
    placeSettings();
    return QFileInfo(QSettings().fileName()).dir().filePath(portSettingsName(portName) + QStringLiteral(".conf"));
}

ConfigVar::~ConfigVar() = default;

// Nothing is cached outside a batch: a lone write reaches the file when its
// settings object goes, and a lone read sees what is on disk.
void ConfigVar::WriteSetting(const char *key, const QString &value)
{
    inGroup(
        batch.get(), [this] { return open(); },
        [&](QSettings &settings) { settings.setValue(QString::fromLatin1(key), value); });
}

void ConfigVar::ReadSetting(const char *key, QString *out)
{
    inGroup(
        batch.get(), [this] { return open(); },
        [&](QSettings &settings) { *out = settings.value(QString::fromLatin1(key), QString()).toString(); });
}

QString ConfigVar::ReadSettingText(const QString &key)
{
    QString text;
    inGroup(
        batch.get(), [this] { return open(); },
        [&](QSettings &settings) {
            const QVariant value = settings.value(key);
            text
                = value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
        });
    return text;
}

QStringList ConfigVar::KeysStartingWith(const QString &prefix)
{
    QStringList keys;
    inGroup(
        batch.get(), [this] { return open(); },
        [&](QSettings &settings) {
            for (const QString &key : settings.allKeys()) {
                if (key.startsWith(prefix))
                    keys << key;
            }
        });
    return keys;
}

ConfigVar::Batch::Batch(ConfigVar *config)
    : owner(config->batch ? nullptr : config)
{
    if (owner)
        owner->batch = owner->open();
}

// The settings object writes the file when it goes, unless committed.
ConfigVar::Batch::~Batch()
{
    if (owner)
        owner->batch.reset();
}

// The store keeps the first error it met: a damaged file read at the start
// says FormatError, and only the system tells whether the write that
// followed went wrong too.
bool ConfigVar::Batch::commit(QString *problem)
{
    if (!owner)
        return true;
    QSettings &settings = *owner->batch;
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    QString why = settingsWriteProblem(settings.fileName());
    if (why.isEmpty()) {
        if (settings.status() == QSettings::FormatError)
            return true;
        why = QStringLiteral("the settings store could not write it");
    }
    if (problem)
        *problem = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(settings.fileName()), why);
    return false;
}

QString settingsWriteProblem(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return file.errorString();
    } else {
        QDir().mkpath(info.absolutePath());
    }
    QTemporaryFile beside(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!beside.open())
        return beside.errorString();
    const QByteArray bytes(static_cast<int>(qBound<qint64>(4096, info.size(), 1 << 20)), ' ');
    if (beside.write(bytes) != bytes.size() || !beside.flush())
        return beside.errorString();
    return QString();
}
