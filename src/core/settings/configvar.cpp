#include "core/settings/configvar.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include <optional>

namespace {

const QString settingsGroup = QStringLiteral("Einstellungen");

// Through the batch's settings object when one is open, else through one of
// the access's own.
template <typename Access>
void inGroup(QSettings *open, Access access)
{
    std::optional<QSettings> lone;
    QSettings &settings = open ? *open : lone.emplace();
    settings.beginGroup(settingsGroup);
    access(settings);
    settings.endGroup();
}

} // namespace

ConfigVar::ConfigVar()
    : QObject(nullptr)
{
    // With no organization name, the domain names the settings folder:
    // ~/.config/TamrelsDaten/Korad.conf on Linux.
    QCoreApplication::setOrganizationDomain(QStringLiteral("TamrelsDaten"));
    QCoreApplication::setApplicationName(QStringLiteral("Korad"));
}

ConfigVar::~ConfigVar() = default;

// Nothing is cached outside a batch: a lone write reaches the file when its
// settings object goes, and a lone read sees what is on disk.
void ConfigVar::WriteSetting(const char *key, const QString &value)
{
    inGroup(batch.get(), [&](QSettings &settings) { settings.setValue(QString::fromLatin1(key), value); });
}

void ConfigVar::ReadSetting(const char *key, QString *out)
{
    inGroup(batch.get(),
            [&](QSettings &settings) { *out = settings.value(QString::fromLatin1(key), QString()).toString(); });
}

ConfigVar::Batch::Batch(ConfigVar *config)
    : owner(config->batch ? nullptr : config)
{
    if (owner)
        owner->batch = std::make_unique<QSettings>();
}

// The settings object writes the file when it goes.
ConfigVar::Batch::~Batch()
{
    if (owner)
        owner->batch.reset();
}
