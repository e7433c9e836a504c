#include "platform/ResourceLocator.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <filesystem>
#include <system_error>

namespace {

bool isDirectory(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Read from /proc so it works before (or without) a QCoreApplication.
QString executableDirectory() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return QDir::currentPath();
    return QString::fromStdString(exe.parent_path().string());
}

}  // namespace

QString ResourceLocator::directory() {
    const QString fromEnvironment = qEnvironmentVariable("ORVANTA_RESOURCE_DIR");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    // An installed program reads its own install, even while the tree it was built in still exists
    // or another install sits at the configured prefix.
    const QString beside = QDir::cleanPath(executableDirectory() + QStringLiteral("/../share/orvantarss"));
    if (isDirectory(beside))
        return beside;
#ifdef ORVANTA_BUILD_RESOURCE_DIR
    if (const QString build = QStringLiteral(ORVANTA_BUILD_RESOURCE_DIR); isDirectory(build))
        return QDir::cleanPath(build);
#endif
#ifdef ORVANTA_INSTALL_RESOURCE_DIR
    if (const QString install = QStringLiteral(ORVANTA_INSTALL_RESOURCE_DIR); isDirectory(install))
        return QDir::cleanPath(install);
#endif
    return beside;
}

QString ResourceLocator::path(const QString& fileName) {
    return directory() + QLatin1Char('/') + fileName;
}
